// Writes a board as users fill one, as Yjs encodes it, to standard output: 10,000 entities in
// the board's layout, a third of them text boxes of structural text (blocks of paragraphs,
// bullet and numbered lists, styled runs, emoji and CJK), shapes and lines among them, groups
// nested in groups, dead entities and dead components. Two clients write it: the first fills
// the board, the second then edits it concurrently with the first (moves, recolours, words
// typed into the texts, deletions) and the two are merged. Random, but seeded: the same
// bytes on every run.
// Run: node board_text.mjs > board_text.bin
import * as Y from 'yjs'

const ENTITIES = 10000
const FIRST_ID = 2 ** 32

// xorshift32: the same board on every run.
let state = 0x9e3779b9
const next = () => {
  state ^= state << 13
  state ^= state >>> 17
  state ^= state << 5
  state >>>= 0
  return state
}
const below = (n) => next() % n
const pick = (list) => list[below(list.length)]
const chance = (percent) => below(100) < percent

const WORDS = ['the', 'board', 'plan', 'sprint', 'review', 'idea', 'draft', 'ship', 'notes', 'owner', 'risk',
  'budget', 'launch', 'retro', 'goal', 'metric', 'user', 'flow', 'later', 'done', '会議', '資料', '確認',
  '设计', '进度', '회의', '🎉', '👍🏽', '🚀', '✅', 'ñandú', 'Größe', 'déjà']
const COLOURS = ['#202020', '#C03030', '#3050A0', '#208060', '#E0C060', '#80B0D0', '#A03060']
const SHAPES = ['rect', 'ellipse', 'roundedRect', 'circle', 'speechBubble', 'db']

const sentence = (words) => {
  const out = []
  for (let i = 0; i < words; i++) out.push(pick(WORDS))
  return out.join(' ')
}

const styles = () => {
  const roll = below(10)
  if (roll < 5) return null
  if (roll === 5) return { bold: true }
  if (roll === 6) return { italic: true }
  if (roll === 7) return { underline: true, color: pick(COLOURS) }
  if (roll === 8) return { bgColor: pick(COLOURS) }
  return { bold: true, italic: true, link: 'https://example.com/' + pick(WORDS) }
}

const mapOf = (entries) => {
  const map = new Y.Map()
  for (const [key, value] of Object.entries(entries)) map.set(key, value)
  return map
}

// A component as the mapping writes it: its fields one key each, or the record whole.
const lww = (components, type, fields) => {
  const component = components.set(type, new Y.Map())
  component.set('alive', true)
  component.set('mode', 'field_lww')
  const map = component.set('fields', new Y.Map())
  for (const [key, value] of Object.entries(fields)) map.set(key, value)
  return component
}
const opaque = (components, type, record) => {
  const component = components.set(type, new Y.Map())
  component.set('alive', true)
  component.set('mode', 'opaque')
  component.set('value', { type, ...record })
  return component
}

// A block is written as the mapping writes it: the element, its attributes, its text, then
// each run with its formatting.
const writeBlock = (content, index, kind, indent) => {
  const block = new Y.XmlElement('block')
  content.insert(index, [block])
  block.setAttribute('kind', kind)
  if (indent > 0) block.setAttribute('indent', String(indent))
  const text = new Y.XmlText()
  block.insert(0, [text])
  let position = 0
  const runs = 1 + below(5)
  for (let r = 0; r < runs; r++) {
    const run = (r === 0 ? '' : ' ') + sentence(1 + below(6))
    const attributes = styles()
    if (attributes === null) text.insert(position, run)
    else text.insert(position, run, attributes)
    position += run.length
  }
}

const writeText = (components, zIndex) => {
  const component = components.set('text.content', new Y.Map())
  component.set('alive', true)
  component.set('mode', 'crdt_text')
  component.set('content_version', 1)
  component.set('fields', mapOf({ x: below(8000), y: below(6000), width: 120 + below(300), fontSize: pick([12, 14, 16, 20, 28]),
    color: pick(COLOURS), zIndex }))
  const content = component.set('content', new Y.XmlFragment())
  const blocks = 1 + below(6)
  let list = null
  for (let b = 0; b < blocks; b++) {
    if (list === null || chance(30)) list = pick(['paragraph', 'paragraph', 'bullet', 'numbered'])
    writeBlock(content, b, list, list === 'paragraph' ? 0 : below(3))
  }
}

const a = new Y.Doc()
a.clientID = 1
const entitiesA = a.getMap('entities')
a.getMap('meta').set('schema_version', 1)

const ids = []
const groups = []
const texts = []
for (let n = 0; n < ENTITIES; n++) {
  const id = String(FIRST_ID + n)
  ids.push(id)
  a.transact(() => {
    const entity = entitiesA.set(id, new Y.Map())
    entity.set('alive', true)
    const components = entity.set('components', new Y.Map())
    const roll = n % 3 === 0 ? 'text' : pick(['shape', 'shape', 'shape', 'line', 'sticker', 'group'])
    lww(components, 'entity_type', { entity_type: roll })
    lww(components, 'transform', { x: below(8000), y: below(6000), rotation: chance(20) ? below(360) : 0, scale_x: 1,
      scale_y: 1 })
    // The stacking order is a member of the entity's own record, as the client writes it.
    if (roll === 'text') {
      writeText(components, n)
      texts.push(id)
    } else if (roll === 'shape' || roll === 'sticker') {
      lww(components, 'bounds', { size: [40 + below(300), 40 + below(200)] })
      opaque(components, 'shape-element.geometry', { shape: pick(SHAPES), width: 40 + below(300), height: 40 + below(200),
        zIndex: n })
      opaque(components, 'shape-element.fill', { color: pick(COLOURS) })
    } else if (roll === 'line') {
      opaque(components, 'line.element.geometry', { startX: below(8000), startY: below(6000), endX: below(8000),
        endY: below(6000), color: pick(COLOURS), thickness: 1 + below(6), arrow: pick(['none', 'end', 'both']), zIndex: n })
    } else {
      // A group gathers some of the entities before it, groups among them: groups nest.
      const members = []
      const count = Math.min(n, 2 + below(6))
      for (let m = 0; m < count; m++) members.push(FIRST_ID + below(n))
      lww(components, 'group.members', { members })
      groups.push(id)
    }
    if (groups.length > 0 && roll !== 'group' && chance(25)) {
      lww(components, 'parent', { entity: Number(pick(groups)) })
    }
  })
}

// The second client starts from the first's board and both edit it before they merge.
const b = new Y.Doc()
b.clientID = 2
Y.applyUpdate(b, Y.encodeStateAsUpdate(a))
const entitiesB = b.getMap('entities')

// A user's cursor never stands inside a character: positions move off the middle of a
// surrogate pair.
const plain = (text) => text.toDelta().map((op) => op.insert).join('')
const boundary = (string, at) => {
  const code = string.charCodeAt(at - 1)
  return code >= 0xd800 && code <= 0xdbff ? at + 1 : at
}

const edit = (doc, entities, id, typing) => {
  doc.transact(() => {
    const entity = entities.get(id)
    const components = entity.get('components')
    if (chance(4)) {
      // Deleted: the entity's record dies, its components with it.
      entity.set('alive', false)
      for (const component of components.values()) component.set('alive', false)
      return
    }
    const transform = components.get('transform')
    if (transform !== undefined) {
      transform.get('fields').set('x', below(8000))
      transform.get('fields').set('y', below(6000))
    }
    if (chance(10) && components.has('shape-element.fill')) components.get('shape-element.fill').set('alive', false)
    const text = components.get('text.content')
    if (typing && text !== undefined) {
      const content = text.get('content')
      for (let word = 0; word < 1 + below(4); word++) {
        const block = content.get(below(content.length))
        const inner = block.get(0)
        const at = boundary(plain(inner), below(inner.length + 1))
        const typed = ' ' + sentence(1)
        // Typed one character at a time, as a user types.
        let offset = 0
        for (const ch of typed) {
          inner.insert(at + offset, ch)
          offset += ch.length
        }
        if (chance(30) && inner.length > 4) {
          const string = plain(inner)
          const from = boundary(string, below(inner.length - 2))
          inner.format(from, boundary(string, from + 2) - from, { bold: true })
        }
        if (chance(20) && inner.length > 8) {
          const string = plain(inner)
          const from = boundary(string, below(inner.length - 4))
          inner.delete(from, boundary(string, from + 3) - from)
        }
      }
    }
  })
}

for (let i = 0; i < ENTITIES / 5; i++) edit(a, entitiesA, pick(ids), false)
for (let i = 0; i < ENTITIES / 5; i++) edit(b, entitiesB, pick(ids), false)
for (const id of texts) {
  if (chance(50)) edit(b, entitiesB, id, true)
  if (chance(20)) edit(a, entitiesA, id, true)
}

// Merging may make each side drop formatting marks that became redundant, which the other
// side then needs too: exchange until neither has news.
for (let round = 0; round < 3; round++) {
  Y.applyUpdate(a, Y.encodeStateAsUpdate(b, Y.encodeStateVector(a)))
  Y.applyUpdate(b, Y.encodeStateAsUpdate(a, Y.encodeStateVector(b)))
}
const update = Y.encodeStateAsUpdate(a)
// The two sides' contents, formatting keys in one order (a merge may order them differently).
const sorted = (object) => Object.fromEntries(Object.entries(object ?? {}).sort(([x], [y]) => (x < y ? -1 : 1)))
const view = (value) => {
  if (value instanceof Y.XmlText) return value.toDelta().map((op) => ({ insert: op.insert, attributes: sorted(op.attributes) }))
  if (value instanceof Y.XmlElement) return { attrs: sorted(value.getAttributes()), children: value.toArray().map(view) }
  if (value instanceof Y.XmlFragment) return value.toArray().map(view)
  if (value instanceof Y.Map) return sorted(Object.fromEntries([...value.entries()].map(([k, v]) => [k, view(v)])))
  return value
}
const contents = (doc) => JSON.stringify(view(doc.getMap('entities')))
if (contents(a) !== contents(b)) {
  console.error('board_text.mjs: the two clients did not converge')
  process.exit(1)
}
process.stdout.write(update)
