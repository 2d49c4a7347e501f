// Writes a board as users fill one, as Yjs encodes it, to standard output: 10,000 elements
// spread over 8,000 x 6,000, each as the client writes it (board_writer.mjs); a third of them
// text boxes of structural text (blocks of paragraphs, bullet and numbered lists, styled runs,
// emoji and CJK), shapes and lines among them, groups nested in groups. Two clients write it:
// the first fills the board, the second then edits it concurrently with the first (moves,
// recolours, words typed into the texts, deletions) and the two are merged. Random, but
// seeded: the same bytes on every run.
// Run: node board_text.mjs > board_text.bin
import * as Y from 'yjs'

import { COLOURS, boundary, contentsOf, deleteEntity, merge, moveEntity, plain, seeded, sentence, setField, textContent, type,
  writeGroup, writeLine, writeShape, writeText } from './board_writer.mjs'

const ENTITIES = 10000
const FIRST_ID = 2 ** 32

const rng = seeded(0x9e3779b9)
const { below, pick, chance } = rng
const spot = () => [below(8000), below(6000)]

const a = new Y.Doc()
a.clientID = 1
const entitiesA = a.getMap('entities')
a.getMap('meta').set('schema_version', 2)

const ids = []
const texts = []
// Elements no group holds yet, and each one's box, for the groups that gather them.
const free = []
const boxes = new Map()
for (let n = 0; n < ENTITIES; n++) {
  const id = FIRST_ID + n
  ids.push(String(id))
  a.transact(() => {
    const roll = n % 3 === 0 ? 'text' : pick(['shape', 'shape', 'shape', 'line', 'group'])
    const place = spot()
    if (roll === 'text') {
      writeText(rng, entitiesA, id, place, n, 1 + below(6), 5)
      texts.push(String(id))
    } else if (roll === 'shape') {
      writeShape(rng, entitiesA, id, place, n)
    } else if (roll === 'line') {
      writeLine(rng, entitiesA, id, place, n)
    } else if (free.length >= 2) {
      // A group gathers some of the free elements before it, groups among them: groups nest.
      const members = []
      for (let m = Math.min(free.length, 2 + below(6)); m > 0; m--) members.push(free.splice(below(free.length), 1)[0])
      const min = [Math.min(...members.map((m) => boxes.get(m)[0][0])), Math.min(...members.map((m) => boxes.get(m)[0][1]))]
      const max = [Math.max(...members.map((m) => boxes.get(m)[1][0])), Math.max(...members.map((m) => boxes.get(m)[1][1]))]
      writeGroup(entitiesA, id, members, [min, max])
      boxes.set(id, [min, max])
      free.push(id)
      return
    } else {
      writeShape(rng, entitiesA, id, place, n)
    }
    boxes.set(id, [place, [place[0] + 200, place[1] + 100]])
    free.push(id)
  })
}

// The second client starts from the first's board and both edit it before they merge.
const b = new Y.Doc()
b.clientID = 2
Y.applyUpdate(b, Y.encodeStateAsUpdate(a))
const entitiesB = b.getMap('entities')

const edit = (doc, entities, id, typing) => {
  doc.transact(() => {
    const entity = entities.get(id)
    if (chance(4)) {
      deleteEntity(entity)
      return
    }
    moveEntity(entity, below(400) - 200, below(400) - 200)
    if (chance(10)) setField(entity, 'shape', 'fill', pick([...COLOURS, null]))
    const content = textContent(entity)
    if (!typing || content === undefined) return
    for (let word = 0; word < 1 + below(4); word++) {
      const inner = content.get(below(content.length)).get(0)
      const at = boundary(plain(inner), below(inner.length + 1))
      type(inner, at, ' ' + sentence(rng, 1), null)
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
  })
}

for (let i = 0; i < ENTITIES / 5; i++) edit(a, entitiesA, pick(ids), false)
for (let i = 0; i < ENTITIES / 5; i++) edit(b, entitiesB, pick(ids), false)
for (const id of texts) {
  if (chance(50)) edit(b, entitiesB, id, true)
  if (chance(20)) edit(a, entitiesA, id, true)
}

merge(a, b)
const update = Y.encodeStateAsUpdate(a)
if (contentsOf(a) !== contentsOf(b)) {
  console.error('board_text.mjs: the two clients did not converge')
  process.exit(1)
}
process.stdout.write(update)
