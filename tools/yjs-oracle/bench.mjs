// The workloads of crdt/bench/crdt_bench.cpp on Yjs, for a rough comparison.
// Run: node bench.mjs
import * as Y from 'yjs'

const ENTITIES = 5000

const fill = (doc) => {
  const entities = doc.getMap('entities')
  doc.transact(() => {
    for (let i = 0; i < ENTITIES; i++) {
      entities.set(String(i), new Y.Map([['alive', true], ['x', i * 0.5], ['name', 'entity']]))
    }
  })
}

const time = (name, unit, f) => {
  for (let i = 0; i < 5; i++) f()  // warm up
  const runs = 50
  const start = performance.now()
  for (let i = 0; i < runs; i++) f()
  const ms = (performance.now() - start) / runs
  console.log(`${name}: ${unit === 'us' ? (ms * 1000).toFixed(1) + ' us' : ms.toFixed(3) + ' ms'}`)
}

const newDoc = (client) => {
  const doc = new Y.Doc()
  doc.clientID = client
  return doc
}

time('WriteEntities', 'ms', () => fill(newDoc(1)))

const source = newDoc(1)
fill(source)
const update = Y.encodeStateAsUpdate(source)
time('ApplyFullState', 'ms', () => Y.applyUpdate(newDoc(2), update))
time('EncodeFullState', 'ms', () => Y.encodeStateAsUpdate(source))

const peer = newDoc(2)
Y.applyUpdate(peer, update)
const entities = source.getMap('entities')
let value = 0
time('OneFieldRoundTrip', 'us', () => {
  const before = Y.encodeStateVector(source)
  entities.get('2500').set('x', (value += 1))
  Y.applyUpdate(peer, Y.encodeStateAsUpdate(source, before))
})
