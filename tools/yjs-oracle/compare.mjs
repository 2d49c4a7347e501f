// The workloads of crdt/bench/compare/crdt_compare.cpp on Yjs, with the same client ids and
// pseudo-random sequence, printing the same lines. scripts/bench joins the two outputs.
// Run: node --expose-gc compare.mjs <editing-traces dir> <board document from board.mjs>
//        <board document from board_text.mjs> <board document from board_team.mjs> [<folder>]
// With a folder, each workload's document is written there as <workload>.update, for the
// other peers to parse (tools/ywasm-oracle/compare.mjs).
import * as Y from 'yjs'
import { readFileSync, writeFileSync } from 'node:fs'
import { gunzipSync } from 'node:zlib'
import { join } from 'node:path'

const OPS = 6000
const RUNS = 5
const TRACE_RUNS = 3
// Parses timed per document; see parseMs.
const PARSE_RUNS = 7

const fail = (message) => {
  console.error(`compare.mjs: ${message}`)
  process.exit(1)
}

// xorshift32, as crdt_compare.cpp computes it.
const random = () => {
  let state = 2463534242
  return {
    below: (n) => {
      state ^= state << 13
      state ^= state >>> 17
      state ^= state << 5
      state >>>= 0
      return state % n
    }
  }
}

const letter = (i) => String.fromCharCode(97 + (i % 26))

const fnv1a = (bytes) => {
  let hash = 2166136261
  for (const b of bytes) hash = Math.imul(hash ^ b, 16777619) >>> 0
  return hash.toString(16).padStart(8, '0')
}

const newDoc = (client) => {
  const doc = new Y.Doc()
  doc.clientID = client
  return doc
}

const median = (times) => times.sort((a, b) => a - b)[Math.floor(times.length / 2)]

const report = (name, ms, encoded) =>
  console.log(`${name} ms=${ms.toFixed(3)} bytes=${encoded.length} digest=${fnv1a(encoded)}`)

// Every peer times a parse alike (crdt/bench/compare/crdt_compare.cpp,
// tools/ywasm-oracle/compare.mjs): the same bytes parsed into a fresh document once untimed,
// then PARSE_RUNS times back to back; the median is reported. No collection is forced between
// the parses: one forced before each made this peer's board parses half as slow again or
// slower and ywasm's small ones several times slower, a cost of the forced collection rather
// than of parsing.
const parseMs = (encoded) => {
  const times = []
  for (let run = 0; run <= PARSE_RUNS; run++) {
    const start = performance.now()
    Y.applyUpdate(newDoc(99), encoded)
    const ms = performance.now() - start
    if (run > 0) times.push(ms)
  }
  return median(times)
}

// A workload edits fresh documents and returns the one whose encoding is the result; it may
// move the start of the measurement past its setup with `restart`.
const measure = (name, workload, runs) => {
  const edits = []
  const encodes = []
  let encoded
  for (let run = 0; run <= runs; run++) {
    let start = performance.now()
    const doc = workload(() => { start = performance.now() })
    const edit = performance.now() - start
    start = performance.now()
    encoded = Y.encodeStateAsUpdate(doc)
    const encode = performance.now() - start
    if (run === 0) continue
    edits.push(edit)
    encodes.push(encode)
  }
  report(name, median(edits), encoded)
  report(`${name}_encode`, median(encodes), encoded)
  report(`${name}_parse`, parseMs(encoded), encoded)
  if (documentsDir !== undefined) writeFileSync(join(documentsDir, `${name}.update`), encoded)
}

const append = () => {
  const doc = newDoc(1)
  const text = doc.getText('text')
  for (let i = 0; i < OPS; i++) text.insert(i, letter(i))
  return doc
}

const insertRandom = () => {
  const rng = random()
  const doc = newDoc(1)
  const text = doc.getText('text')
  for (let i = 0; i < OPS; i++) text.insert(rng.below(i + 1), letter(i))
  return doc
}

const deleteRandom = (restart) => {
  const rng = random()
  const doc = newDoc(1)
  const text = doc.getText('text')
  let all = ''
  for (let i = 0; i < OPS; i++) all += letter(i)
  text.insert(0, all)
  restart()
  for (let i = 0; i < OPS; i++) text.delete(rng.below(OPS - i), 1)
  return doc
}

const mapSets = (distinct) => {
  const doc = newDoc(1)
  const map = doc.getMap('map')
  for (let i = 0; i < OPS; i++) map.set(distinct ? `k${i}` : 'k', i)
  return doc
}

// Two users edit the same text concurrently, √N edits each between merges, √N rounds.
const conflicts = () => {
  const rounds = Math.floor(Math.sqrt(OPS))
  const rng = random()
  const docs = [newDoc(1), newDoc(2)]
  const texts = docs.map((doc) => doc.getText('text'))
  let written = 0
  for (let round = 0; round < rounds; round++) {
    for (let user = 0; user < 2; user++) {
      const text = texts[user]
      for (let edit = 0; edit < rounds; edit++) {
        if (text.length > 0 && rng.below(3) === 0) {
          text.delete(rng.below(text.length), 1)
        } else {
          text.insert(rng.below(text.length + 1), letter(written++))
        }
      }
    }
    const [a, b] = docs
    const toB = Y.encodeStateAsUpdate(a, Y.encodeStateVector(b))
    const toA = Y.encodeStateAsUpdate(b, Y.encodeStateVector(a))
    Y.applyUpdate(b, toB)
    Y.applyUpdate(a, toA)
  }
  if (fnv1a(Y.encodeStateAsUpdate(docs[0])) !== fnv1a(Y.encodeStateAsUpdate(docs[1]))) {
    fail('conflicts: the two users did not converge')
  }
  return docs[0]
}

// Positions in the traces count code points; they equal string offsets while every
// character lies in the basic plane, which is checked here.
const loadTrace = (path) => {
  const trace = JSON.parse(gunzipSync(readFileSync(path)).toString('utf8'))
  for (const txn of trace.txns) {
    for (const [, , text] of txn.patches) {
      if (/[\uD800-\uDFFF]/.test(text)) fail(`${path}: characters beyond the basic plane are not supported`)
    }
  }
  return trace
}

const replay = (trace) => {
  const doc = newDoc(1)
  const text = doc.getText('text')
  for (const txn of trace.txns) {
    doc.transact(() => {
      for (const [position, deleted, inserted] of txn.patches) {
        if (deleted > 0) text.delete(position, deleted)
        if (inserted.length > 0) text.insert(position, inserted)
      }
    })
  }
  return doc
}

const tracesDir = process.argv[2]
const boardPath = process.argv[3]
const textBoardPath = process.argv[4]
const teamBoardPath = process.argv[5]
const documentsDir = process.argv[6]
if ([tracesDir, boardPath, textBoardPath, teamBoardPath].includes(undefined)) {
  fail('usage: node --expose-gc compare.mjs <editing-traces dir> <board document> <text board document> <team board document> [<folder for the documents>]')
}
if (typeof globalThis.gc !== 'function') fail('run node with --expose-gc: the held bytes are read after a collection')

measure('append', append, RUNS)
measure('insert_random', insertRandom, RUNS)
measure('delete_random', deleteRandom, RUNS)
measure('map_set_one_key', () => mapSets(false), RUNS)
measure('map_set_distinct_keys', () => mapSets(true), RUNS)
measure('conflicts', conflicts, RUNS)

// Opening a board: its document as the peers wrote it, parsed into a fresh document.
const board = new Uint8Array(readFileSync(boardPath))
measure('board', (restart) => {
  const doc = newDoc(1)
  restart()
  Y.applyUpdate(doc, board)
  return doc
}, RUNS)

// Collections until what earlier runs left is gone: after a single one, the figure below now
// and then still counted an earlier document, freed only later (a negative growth).
const collect = () => {
  for (let i = 0; i < 3; i++) globalThis.gc()
}

// The growth of the heap, collected before and after, that a document parsed from the
// update holds; measured before the timed runs, whose documents could otherwise be freed
// while this one is measured.
const heldBy = (update) => {
  collect()
  const before = process.memoryUsage().heapUsed
  const doc = newDoc(99)
  Y.applyUpdate(doc, update)
  collect()
  const held = process.memoryUsage().heapUsed - before
  doc.destroy()
  return held
}

// A board's document parsed into a fresh document, and what such a document holds.
const openBoard = (name, path) => {
  const update = new Uint8Array(readFileSync(path))
  const held = heldBy(update)
  measure(name, (restart) => {
    const doc = newDoc(99)
    restart()
    Y.applyUpdate(doc, update)
    return doc
  }, RUNS)
  console.log(`${name}_memory heap=${held}`)
}

// A board as users fill one, and one a team filled over weeks.
openBoard('board_text', textBoardPath)
openBoard('board_team', teamBoardPath)

for (const name of ['automerge-paper', 'seph-blog1', 'rustcode']) {
  const trace = loadTrace(join(tracesDir, `${name}.json.gz`))
  if (replay(trace).getText('text').toString() !== trace.endContent) {
    fail(`${name}: the replay does not end in the trace's content`)
  }
  measure(`trace_${name}`, () => replay(trace), TRACE_RUNS)
}
