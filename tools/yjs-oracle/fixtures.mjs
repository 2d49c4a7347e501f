// Writes the fixtures of the crdt library's tests: updates made by Yjs, and what a document
// that applied them in order holds. Run: node fixtures.mjs <output directory>
import * as fs from 'node:fs'
import * as path from 'node:path'
import * as Y from 'yjs'
import * as encoding from 'lib0/encoding'
import { jsonText, toHex } from './common.mjs'

const out = process.argv[2]
if (!out) throw new Error('usage: node fixtures.mjs <output directory>')
fs.mkdirSync(out, { recursive: true })

const newDoc = (client) => {
  const doc = new Y.Doc()
  doc.clientID = client
  return doc
}

// Records every update a document emits.
const record = (doc) => {
  const updates = []
  doc.on('update', (update) => updates.push(update))
  return updates
}

// A fresh document applies the updates in order; the fixture holds what it then has.
// Texts print as their deltas, XML fragments as their XML text.
const write = (name, maps, updates, diffs = [], texts = [], xmls = []) => {
  const doc = newDoc(999999)
  for (const update of updates) Y.applyUpdate(doc, update)
  // As text: the numbers of big integers do not survive a JavaScript number.
  const members = [
    ...maps.map((m) => `${JSON.stringify(m)}:${jsonText(doc.getMap(m))}`),
    ...texts.map((t) => `${JSON.stringify(t)}:${JSON.stringify(doc.getText(t).toDelta())}`),
    ...xmls.map((x) => `${JSON.stringify(x)}:${JSON.stringify(doc.getXmlFragment(x).toString())}`),
  ]
  const json = `{${members.join(',')}}`
  const fixture = {
    maps,
    texts,
    xmls,
    updates: updates.map(toHex),
    state_vector: toHex(Y.encodeStateVector(doc)),
    state: toHex(Y.encodeStateAsUpdate(doc)),
    json,
    diffs: diffs.map((sv) => ({ sv: toHex(sv), update: toHex(Y.encodeStateAsUpdate(doc, sv)) })),
  }
  fs.writeFileSync(path.join(out, `${name}.json`), JSON.stringify(fixture, null, 1) + '\n')
}

// Every kind of plain value, and binary content.
{
  const doc = newDoc(1)
  const updates = record(doc)
  const m = doc.getMap('m')
  doc.transact(() => {
    m.set('int', 3)
    m.set('neg', -1000)
    m.set('negzero', -0)
    m.set('f32', 3.5)
    m.set('f64', 0.1)
    m.set('big', 2 ** 40)
    m.set('max', 2 ** 53)
    m.set('inf', -Infinity)
    m.set('nan', Number.NaN)
    m.set('str', 'é€😀\u0000')
    m.set('empty', '')
    m.set('t', true)
    m.set('f', false)
    m.set('null', null)
    m.set('undef', undefined)
    m.set('arr', [1, 'x', [true, null], { a: 1 }])
    m.set('obj', { b: 1, 10: 2, a: 3, 2: 4, '01': 5, nested: { bigint: 12345678901234567890n, bytes: new Uint8Array([0, 255]) } })
    m.set('bin', new Uint8Array([1, 2, 3]))
  })
  write('map_values', ['m'], updates)
}

// Overwrites, deletes, nested maps with initial entries, a deleted nested map (its content
// collected), and the diff since an earlier state.
{
  const doc = newDoc(7)
  const updates = record(doc)
  const m = doc.getMap('m')
  m.set('a', 1)
  m.set('a', 2)
  doc.transact(() => {
    m.set('b', 'x')
    m.set('b', 'y')
    m.set('b', 'z')
  })
  const before = Y.encodeStateVector(doc)
  m.set('child', new Y.Map([['k', 1], ['inner', new Y.Map([['deep', true]])]]))
  m.get('child').set('k', 2)
  m.delete('a')
  m.set('gone', new Y.Map([['x', 1], ['y', new Y.Map([['z', 2]])]]))
  m.get('gone').get('y').set('z', 3)
  m.delete('gone')
  m.set('a', 'back')
  write('map_history', ['m'], updates, [before, new Uint8Array([0])])
}

// Three clients editing the same keys concurrently, exchanged in one order, and the same
// updates applied in reverse (everything waits for its dependencies first).
{
  const docs = [newDoc(11), newDoc(22), newDoc(5)]
  const logs = docs.map(record)
  const all = []
  const sync = () => {
    for (const d of docs) {
      for (const e of docs) if (d !== e) Y.applyUpdate(d, Y.encodeStateAsUpdate(e, Y.encodeStateVector(d)))
    }
  }
  docs.forEach((d, i) => d.getMap('m').set('shared', i))
  docs.forEach((d, i) => d.getMap('m').set(`own${i}`, new Y.Map([['v', i]])))
  sync()
  docs.forEach((d, i) => {
    const m = d.getMap('m')
    m.set('shared', `second${i}`)
    m.get('own0').set('v', i * 10)
    if (i === 1) m.delete('own2')
    if (i === 2) m.get('own2').set('w', 'concurrent')
  })
  sync()
  docs[0].getMap('m').set('last', 'word')
  // Only the updates each document made itself: the others are re-broadcasts.
  docs.forEach((d, i) => logs[i].forEach((u) => {
    const decoded = Y.decodeUpdate(u)
    if (decoded.structs.length === 0 || decoded.structs.every((s) => s.id.client === d.clientID)) all.push(u)
  }))
  write('map_concurrent', ['m'], all)
  write('map_reversed', ['m'], [...all].reverse())
}

// Sequence content the map API does not reach yet: text with formats, embeds and a split
// surrogate pair, arrays, XML, concurrent insertions at one position.
{
  const a = newDoc(3)
  const b = newDoc(4)
  const updates = [...[a, b].map(record)]
  const ta = a.getText('t')
  ta.insert(0, 'hello world')
  ta.format(0, 5, { bold: true })
  ta.insert(5, '😀x')
  ta.insertEmbed(3, { image: 'a.png' })
  Y.applyUpdate(b, Y.encodeStateAsUpdate(a))
  ta.insert(2, 'AAA')
  b.getText('t').insert(2, 'BBB')
  ta.delete(6, 4)
  b.getText('t').insert(6, '😀')
  Y.applyUpdate(b, Y.encodeStateAsUpdate(a, Y.encodeStateVector(b)))
  b.getText('t').insert(7, 'split')
  const arr = a.getArray('a')
  arr.insert(0, [1, 'two', { three: 3 }, new Uint8Array([9])])
  arr.push([new Y.Map([['k', 1]])])
  arr.delete(1, 2)
  const frag = a.getXmlFragment('x')
  const p = new Y.XmlElement('p')
  frag.insert(0, [p, new Y.XmlText('tail')])
  p.setAttribute('class', 'c')
  p.insert(0, [new Y.XmlText('inner')])
  frag.insert(0, [new Y.XmlHook('hook')])
  const m = a.getMap('m')
  m.set('text', new Y.Text('nested'))
  m.set('sub', new Y.Doc({ guid: 'sub-guid' }))
  Y.applyUpdate(a, Y.encodeStateAsUpdate(b, Y.encodeStateVector(a)))
  write('sequences', ['m'], [Y.encodeStateAsUpdate(a)], [], ['t'], ['x'])
  write('sequences_steps', ['m'], updates[0].concat(updates[1]).filter((u) => {
    const d = Y.decodeUpdate(u)
    return d.structs.every((s) => s.id.client === d.structs[0]?.id.client)
  }), [], ['t'], ['x'])
}

// Legacy JSON content, which Yjs reads but no longer writes: encoded by hand.
{
  const e = encoding.createEncoder()
  encoding.writeVarUint(e, 1) // one client
  encoding.writeVarUint(e, 2) // two structs
  encoding.writeVarUint(e, 42) // client
  encoding.writeVarUint(e, 0) // clock
  encoding.writeUint8(e, 2 | 0x20) // JSON content, map key
  encoding.writeVarUint(e, 1) // parent is a root
  encoding.writeVarString(e, 'm')
  encoding.writeVarString(e, 'legacy')
  encoding.writeVarUint(e, 2)
  encoding.writeVarString(e, '{"a":[1,2.5,"x"]}')
  encoding.writeVarString(e, 'undefined')
  encoding.writeUint8(e, 2 | 0x20)
  encoding.writeVarUint(e, 1)
  encoding.writeVarString(e, 'm')
  encoding.writeVarString(e, 'other')
  encoding.writeVarUint(e, 1)
  encoding.writeVarString(e, '"text"')
  encoding.writeVarUint(e, 0) // empty delete set
  write('json_content', ['m'], [encoding.toUint8Array(e)])
}
