// Writes a board as a team fills one over weeks, as Yjs encodes it, to standard output: 240
// working sessions over 60 days, each session a client of its own (a new client id), on some
// days two at once, their copies merged. They add elements as the client writes them
// (board_writer.mjs), type long formatted texts a keystroke at a time, come back to edit them
// in place (words typed in, ranges deleted and reformatted, paragraphs added, retyped as lists
// and removed), move, restyle and delete elements. Random, but seeded: the same bytes on
// every run.
// Run: node board_team.mjs > board_team.bin
import * as Y from 'yjs'

import { COLOURS, boundary, contentsOf, deleteEntity, merge, moveEntity, plain, seeded, sentence, setField, styles,
  textContent, type, writeBlock, writeGroup, writeLine, writeShape, writeText } from './board_writer.mjs'

const DAYS = 60
const SESSIONS_A_DAY = 4
const FIRST_ID = 2 ** 32

const rng = seeded(0x51ed270b)
const { below, pick, chance } = rng
const spot = () => [below(12000), below(8000)]

// Every session runs in a client of its own.
const used = new Set()
const freshClient = () => {
  let id = 0
  while (id === 0 || used.has(id)) id = rng.next() >>> 1
  used.add(id)
  return id
}

// The board as the service holds it, and a second copy for the days two people work at once.
const board = new Y.Doc()
board.clientID = freshClient()
board.getMap('meta').set('schema_version', 2)
const other = new Y.Doc()

let nextId = FIRST_ID
let zIndex = 0
const elements = []
const texts = []
// Elements that no group holds: groups gather them, and only they are deleted.
const free = []
const remove = (list, id) => {
  const at = list.indexOf(id)
  if (at >= 0) list.splice(at, 1)
}

// Typed at the end of a block: words a keystroke at a time, the formatting switched now and then.
const typeInto = (text, words) => {
  let attributes = null
  for (let w = 0; w < words; w++) {
    if (chance(10)) attributes = styles(rng)
    type(text, text.length, (text.length === 0 ? '' : ' ') + sentence(rng, 1), attributes)
  }
}

// A paragraph or list item added after `index` with Enter, and typed.
const addBlock = (content, index, words) => {
  const kind = pick(['paragraph', 'paragraph', 'paragraph', 'bullet', 'numbered'])
  typeInto(writeBlock(rng, content, index, kind, kind === 'paragraph' ? 0 : below(3), 0), words)
}

const create = (entities) => {
  const id = nextId++
  const roll = below(20)
  if (roll < 9) {
    writeShape(rng, entities, id, spot(), zIndex++)
  } else if (roll < 14) {
    writeText(rng, entities, id, spot(), zIndex++, 0, 0)
    const content = entities.get(String(id)).get('components').get('text.content').get('content')
    for (let b = 1 + below(4); b > 0; b--) addBlock(content, content.length, 10 + below(60))
    texts.push(id)
  } else if (roll < 18) {
    writeLine(rng, entities, id, spot(), zIndex++)
  } else if (free.length >= 4) {
    const members = []
    for (let m = 2 + below(3); m > 0; m--) members.push(free.splice(below(free.length), 1)[0])
    const place = spot()
    writeGroup(entities, id, members, [place, [place[0] + 400, place[1] + 300]])
  } else {
    return
  }
  elements.push(id)
  free.push(id)
}

// One change to a text, made where it stands.
const editText = (content) => {
  const index = below(content.length)
  const block = content.get(index)
  const inner = block.get(0)
  const string = plain(inner)
  const roll = below(20)
  if (roll < 6) {
    // Words typed in at a word's end, in the formatting there.
    const spaces = [...string.matchAll(/ /g)].map((m) => m.index)
    const at = spaces.length === 0 ? inner.length : pick(spaces)
    type(inner, at, ' ' + sentence(rng, 1 + below(5)), chance(30) ? styles(rng) : null)
  } else if (roll < 10 && inner.length > 2) {
    const from = boundary(string, below(inner.length - 1))
    inner.delete(from, boundary(string, Math.min(inner.length, from + 1 + below(30))) - from)
  } else if (roll < 14 && inner.length > 2) {
    const from = boundary(string, below(inner.length - 1))
    const format = chance(25) ? { bold: null, italic: null } : styles(rng) ?? { bold: true }
    inner.format(from, boundary(string, Math.min(inner.length, from + 1 + below(40))) - from, format)
  } else if (roll < 16) {
    const kind = pick(['paragraph', 'bullet', 'numbered'])
    block.setAttribute('kind', kind)
    if (kind === 'paragraph') block.removeAttribute('indent')
    else block.setAttribute('indent', String(below(3)))
  } else if (roll < 17 && content.length > 1) {
    content.delete(index, 1)
  } else {
    addBlock(content, index + 1, 5 + below(80))
  }
}

const session = (doc) => {
  doc.clientID = freshClient()
  const entities = doc.getMap('entities')
  // What this copy holds: the other copy's new elements reach it at the merge.
  const entity = (id) => entities.get(String(id))
  const textOf = (id) => (entity(id) === undefined ? undefined : textContent(entity(id)))
  for (let n = below(8); n > 0; n--) doc.transact(() => create(entities))
  // Writing: a text of the board grows by paragraphs, then others are edited in place.
  if (texts.length > 0 && chance(70)) {
    const content = textOf(pick(texts))
    if (content !== undefined) for (let b = 1 + below(5); b > 0; b--) doc.transact(() => addBlock(content, content.length, 20 + below(100)))
  }
  for (let n = below(25); n > 0 && texts.length > 0; n--) {
    const content = textOf(pick(texts))
    if (content !== undefined && content.length > 0) doc.transact(() => editText(content))
  }
  // Tidying up: moves, restyles and deletions.
  for (let n = below(12); n > 0 && elements.length > 0; n--) {
    doc.transact(() => {
      const id = pick(elements)
      const target = entity(id)
      if (target === undefined) return
      const roll = below(10)
      if (roll < 6) moveEntity(target, below(600) - 300, below(600) - 300)
      else if (roll < 8) setField(target, 'shape', 'fill', pick([...COLOURS, null]))
      else if (roll < 9) setField(target, 'text.content', 'width', 120 + below(500))
      else if (free.includes(id)) {
        deleteEntity(target)
        for (const list of [elements, texts, free]) remove(list, id)
      }
    })
  }
}

for (let day = 0; day < DAYS; day++) {
  for (let s = 0; s < SESSIONS_A_DAY; s++) {
    if (!chance(25)) {
      session(board)
      continue
    }
    // Two people at once, each on their own copy.
    Y.applyUpdate(other, Y.encodeStateAsUpdate(board, Y.encodeStateVector(other)))
    session(board)
    session(other)
    merge(board, other)
  }
}

merge(board, other)
if (contentsOf(board) !== contentsOf(other)) {
  console.error('board_team.mjs: the copies did not converge')
  process.exit(1)
}
process.stdout.write(Y.encodeStateAsUpdate(board))
