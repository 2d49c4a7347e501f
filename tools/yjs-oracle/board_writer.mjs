// Board elements written into a Yjs document as the desktop client writes them, for the
// board-sized documents of board_text.mjs and board_team.mjs. A tool's new element is the one
// record of its kind: a shape's "shape" record (its centre in "position"), a text box's
// structural "text.content" (its corner in "x" and "y"), a line's opaque geometry, a group's
// marker, member list and bounds. A move writes the element's "transform" record (position,
// rotation and scale) and, for a shape, the position in its own record too; text is typed
// into the blocks as keystrokes, formatted and deleted in place.
import * as Y from 'yjs'

// xorshift32: the same board on every run.
export const seeded = (seed) => {
  let state = seed >>> 0
  const next = () => {
    state ^= state << 13
    state ^= state >>> 17
    state ^= state << 5
    state >>>= 0
    return state
  }
  const below = (n) => next() % n
  return { next, below, pick: (list) => list[below(list.length)], chance: (percent) => below(100) < percent }
}

const WORDS = ['the', 'board', 'plan', 'sprint', 'review', 'idea', 'draft', 'ship', 'notes', 'owner', 'risk',
  'budget', 'launch', 'retro', 'goal', 'metric', 'user', 'flow', 'later', 'done', '会議', '資料', '確認',
  '设计', '进度', '회의', '🎉', '👍🏽', '🚀', '✅', 'ñandú', 'Größe', 'déjà']
export const COLOURS = ['#202020', '#C03030', '#3050A0', '#208060', '#E0C060', '#80B0D0', '#A03060']
// Kinds whose record carries a "size".
const SHAPES = ['rect', 'roundedRect', 'star', 'diamond', 'speechBubble', 'db', 'hexagon', 'triangle']

export const sentence = (rng, words) => {
  const out = []
  for (let i = 0; i < words; i++) out.push(rng.pick(WORDS))
  return out.join(' ')
}

// The formatting of a run, or null for plain text.
export const styles = (rng) => {
  const roll = rng.below(10)
  if (roll < 5) return null
  if (roll === 5) return { bold: true }
  if (roll === 6) return { italic: true }
  if (roll === 7) return { underline: true, color: rng.pick(COLOURS) }
  if (roll === 8) return { bgColor: rng.pick(COLOURS) }
  return { bold: true, italic: true, link: 'https://example.com/' + rng.pick(WORDS) }
}

// A component the mapping writes member by member, in ascending key order.
const fieldRecord = (components, type, fields) => {
  const component = components.set(type, new Y.Map())
  component.set('alive', true)
  component.set('mode', 'field_lww')
  const map = component.set('fields', new Y.Map())
  for (const key of Object.keys(fields).sort()) map.set(key, fields[key])
  return component
}

const newEntity = (entities, id) => {
  const entity = entities.set(String(id), new Y.Map())
  entity.set('alive', true)
  return entity.set('components', new Y.Map())
}

// A shape as the shape tool commits it, centred on `position`, its label in one paragraph.
export const writeShape = (rng, entities, id, position, zIndex) => {
  const label = rng.chance(40) ? sentence(rng, 1 + rng.below(4)) : ''
  fieldRecord(newEntity(entities, id), 'shape', {
    shape: rng.pick(SHAPES), position, size: [40 + rng.below(300), 40 + rng.below(200)],
    fill: rng.chance(60) ? rng.pick(COLOURS) : null, stroke: { color: rng.pick(COLOURS), style: 'solid', width: 2 },
    blocks: [{ type: 'paragraph', spans: [{ text: label }] }], alignment: 'center', verticalAlign: 'middle',
    fontId: 'roboto', fontSize: 24, padding: 0, textColor: '#191919', zIndex })
}

// A line as the line element stores it: its ends and style in one opaque record.
export const writeLine = (rng, entities, id, start, zIndex) => {
  const value = { type: 'line.element.geometry', startX: start[0], startY: start[1], endX: start[0] + rng.below(600) - 300,
    endY: start[1] + rng.below(400) - 200, color: rng.pick(COLOURS), thickness: 1 + rng.below(6), zIndex }
  const arrow = rng.pick(['none', 'end', 'both'])
  if (arrow !== 'none') value.arrow = arrow
  const component = newEntity(entities, id).set('line.element.geometry', new Y.Map())
  component.set('alive', true)
  component.set('mode', 'opaque')
  component.set('value', value)
}

// A group of the given members, each of which names it; the box is the union of theirs.
export const writeGroup = (entities, id, members, box) => {
  const components = newEntity(entities, id)
  fieldRecord(components, 'group', {})
  fieldRecord(components, 'group.members', { members: members.map(Number) })
  fieldRecord(components, 'bounds', { min: box[0], max: box[1] })
  for (const member of members) fieldRecord(entities.get(String(member)).get('components'), 'group.member', { group: id })
}

// A block as the mapping writes it: the element, its attributes, its text, then each run
// with its formatting.
export const writeBlock = (rng, content, index, kind, indent, runs) => {
  const block = new Y.XmlElement('block')
  content.insert(index, [block])
  block.setAttribute('kind', kind)
  if (indent > 0) block.setAttribute('indent', String(indent))
  const text = new Y.XmlText()
  block.insert(0, [text])
  let position = 0
  for (let r = 0; r < runs; r++) {
    const run = (r === 0 ? '' : ' ') + sentence(rng, 1 + rng.below(6))
    const attributes = styles(rng)
    if (attributes === null) text.insert(position, run)
    else text.insert(position, run, attributes)
    position += run.length
  }
  return text
}

const blockKind = (rng) => rng.pick(['paragraph', 'paragraph', 'bullet', 'numbered'])

// A text box as the text tool commits it, then filled with `blocks` blocks of up to `runs` runs.
export const writeText = (rng, entities, id, corner, zIndex, blocks, runs) => {
  const component = newEntity(entities, id).set('text.content', new Y.Map())
  component.set('alive', true)
  component.set('mode', 'crdt_text')
  component.set('content_version', 1)
  const fields = component.set('fields', new Y.Map())
  const box = { color: rng.pick(COLOURS), fontId: 'roboto', fontSize: rng.pick([12, 14, 16, 20, 28]), padding: 8,
    width: 120 + rng.below(300), x: corner[0], y: corner[1], zIndex }
  for (const key of Object.keys(box)) fields.set(key, box[key])
  const content = component.set('content', new Y.XmlFragment())
  let kind = blockKind(rng)
  for (let b = 0; b < blocks; b++) {
    if (rng.chance(30)) kind = blockKind(rng)
    writeBlock(rng, content, b, kind, kind === 'paragraph' ? 0 : rng.below(3), 1 + rng.below(runs))
  }
}

// Deleted: the entity's record dies, its components with it.
export const deleteEntity = (entity) => {
  entity.set('alive', false)
  for (const component of entity.get('components').values()) component.set('alive', false)
}

const live = (components, type) => {
  const component = components.get(type)
  return component !== undefined && component.get('alive') === true ? component : undefined
}

// Where the element stands: its transform once moved, else its own record's place.
const placeOf = (components) => {
  const transform = live(components, 'transform')
  if (transform !== undefined) return transform.get('fields').get('position')
  const shape = live(components, 'shape')
  if (shape !== undefined) return shape.get('fields').get('position')
  const text = live(components, 'text.content')
  if (text !== undefined) return [text.get('fields').get('x'), text.get('fields').get('y')]
  return null
}

// A drag of the element by (dx, dy) as the select tool commits it. A line's ends move with it.
export const moveEntity = (entity, dx, dy) => {
  const components = entity.get('components')
  const line = live(components, 'line.element.geometry')
  if (line !== undefined) {
    const value = { ...line.get('value') }
    for (const key of ['startX', 'endX']) value[key] += dx
    for (const key of ['startY', 'endY']) value[key] += dy
    line.set('value', value)
    return
  }
  const place = placeOf(components)
  if (place === null) return
  const position = [place[0] + dx, place[1] + dy]
  let transform = live(components, 'transform')
  if (transform === undefined) transform = fieldRecord(components, 'transform', {})
  const fields = transform.get('fields')
  fields.set('position', position)
  fields.set('rotation', 0)
  fields.set('scale', [1, 1])
  const shape = live(components, 'shape')
  if (shape !== undefined) shape.get('fields').set('position', position)
}

// A member of the element's own record changed, as a toolbar commits it.
export const setField = (entity, type, key, value) => {
  const component = live(entity.get('components'), type)
  if (component !== undefined) component.get('fields').set(key, value)
}

export const textContent = (entity) => live(entity.get('components'), 'text.content')?.get('content')

// A user's cursor never stands inside a character: positions move off the middle of a
// surrogate pair.
export const plain = (text) => text.toDelta().map((op) => op.insert).join('')
export const boundary = (string, at) => {
  const code = string.charCodeAt(at - 1)
  return code >= 0xd800 && code <= 0xdbff ? at + 1 : at
}

// Typed at `at` one character at a time, in the formatting given.
export const type = (text, at, typed, attributes) => {
  let offset = 0
  for (const ch of typed) {
    if (attributes === null) text.insert(at + offset, ch)
    else text.insert(at + offset, ch, attributes)
    offset += ch.length
  }
  return offset
}

// A document's entities as one string, formatting keys in one order (a merge may order them
// differently): equal strings for documents that converged.
const sorted = (object) => Object.fromEntries(Object.entries(object ?? {}).sort(([x], [y]) => (x < y ? -1 : 1)))
const view = (value) => {
  if (value instanceof Y.XmlText) return value.toDelta().map((op) => ({ insert: op.insert, attributes: sorted(op.attributes) }))
  if (value instanceof Y.XmlElement) return { attrs: sorted(value.getAttributes()), children: value.toArray().map(view) }
  if (value instanceof Y.XmlFragment) return value.toArray().map(view)
  if (value instanceof Y.Map) return sorted(Object.fromEntries([...value.entries()].map(([k, v]) => [k, view(v)])))
  return value
}
export const contentsOf = (doc) => JSON.stringify(view(doc.getMap('entities')))

// Two copies of a board brought to the same state. Merging may make each side drop formatting
// marks that became redundant, which the other side then needs too: exchange until neither
// has news.
export const merge = (a, b) => {
  for (let round = 0; round < 3; round++) {
    Y.applyUpdate(a, Y.encodeStateAsUpdate(b, Y.encodeStateVector(a)))
    Y.applyUpdate(b, Y.encodeStateAsUpdate(a, Y.encodeStateVector(b)))
  }
}
