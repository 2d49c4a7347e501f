// The parse workloads of crdt/bench/compare/crdt_compare.cpp on ywasm: every document that
// tools/yjs-oracle/compare.mjs wrote into a folder (<workload>.update), parsed into a fresh
// document, printed as "<workload>_parse ms=<t> bytes=<n>" for scripts/bench to join.
// Run: node compare.mjs <folder of documents>
import * as Y from 'ywasm'
import { readdirSync, readFileSync } from 'node:fs'
import { join } from 'node:path'

// Every peer times a parse alike (crdt/bench/compare/crdt_compare.cpp,
// tools/yjs-oracle/compare.mjs): the same bytes parsed into a fresh document once untimed,
// then RUNS times back to back, each document freed after its parse; the median is reported.
const RUNS = 7

const folder = process.argv[2]
if (folder === undefined) {
  console.error('usage: node compare.mjs <folder of documents written by tools/yjs-oracle/compare.mjs>')
  process.exit(1)
}

const median = (times) => times.sort((a, b) => a - b)[Math.floor(times.length / 2)]

for (const file of readdirSync(folder).filter((name) => name.endsWith('.update')).sort()) {
  const update = new Uint8Array(readFileSync(join(folder, file)))
  const times = []
  for (let run = 0; run <= RUNS; run++) {
    const start = performance.now()
    const doc = new Y.YDoc({ clientID: 99 })
    Y.applyUpdate(doc, update)
    const ms = performance.now() - start
    doc.free()
    if (run > 0) times.push(ms)
  }
  console.log(`${file.slice(0, -'.update'.length)}_parse ms=${median(times).toFixed(3)} bytes=${update.length}`)
}
