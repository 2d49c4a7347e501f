// A document written through the service reads the same in the project's own CRDT library.
// CRDT_DUMP names the crdt-dump program (CTest passes it); without it the test is skipped.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { after, before, describe, test } from 'node:test'

import * as Y from 'yjs'

import { ANNA, BORIS, commitFrame, commitMessage, decodeStream, startService, updateOf } from '../testing/harness.mjs'

const BOARD = 'b-sketches'
const crdtDump = process.env.CRDT_DUMP

// The JSON view crdt-dump prints: nested maps as objects, other shared types as null.
const view = (value) => {
  if (value instanceof Y.Map) return Object.fromEntries([...value.entries()].map(([key, v]) => [key, view(v)]))
  if (value instanceof Y.AbstractType) return null
  return value
}

const dump = (updates) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'crdt-dump-'))
  try {
    const files = updates.map((update, i) => {
      const file = path.join(dir, `${String(i).padStart(4, '0')}.bin`)
      fs.writeFileSync(file, update)
      return file
    })
    return JSON.parse(execFileSync(crdtDump, ['--map', 'meta', '--map', 'entities', ...files], { encoding: 'utf8' }))
  } finally {
    fs.rmSync(dir, { recursive: true, force: true })
  }
}

describe('crdt-dump reads the service\'s document', { skip: crdtDump ? false : 'CRDT_DUMP is not set', timeout: 60_000 }, () => {
  let service
  let anna
  let boris
  before(async () => {
    service = await startService()
    anna = await service.login(ANNA)
    boris = await service.login(BORIS)
  })
  after(() => service?.stop())

  test('base and update stream, then a new generation\'s base, give the same JSON as Yjs', async () => {
    const a = await service.connect(BOARD, anna)
    const b = await service.connect(BOARD, boris)
    const docA = (await service.fetchDocument(BOARD, anna)).doc
    const docB = (await service.fetchDocument(BOARD, boris)).doc

    const commit = async (client, doc, update) => {
      client.sendBinary(commitFrame(commitMessage({ sessionId: client.sessionId, update, writer: doc.clientID })))
      return (await client.nextOfType('ack')).seq
    }
    const entity = (doc, id) => {
      const map = new Y.Map()
      doc.getMap('entities').set(String(id), map)
      map.set('alive', true)
      const components = new Y.Map()
      map.set('components', components)
      return components
    }
    const fieldLww = (components, type, record) => {
      const instance = new Y.Map()
      components.set(type, instance)
      instance.set('alive', true)
      instance.set('mode', 'field_lww')
      const fields = new Y.Map()
      instance.set('fields', fields)
      for (const [key, value] of Object.entries(record)) fields.set(key, value)
      return fields
    }

    await commit(a, docA, updateOf(docA, () => {
      const components = entity(docA, 4294967297)
      fieldLww(components, 'transform', { position: [10.5, -3], rotation: 0.1, scale: [1, 1] })
      fieldLww(components, 'note', { text: 'Привет, 😀 "quoted"', big: 2 ** 40, negative: -12, flag: false, none: null, nested: { list: [1, 'two', { three: 3 }] } })
      const text = new Y.Map()
      components.set('text.content', text)
      text.set('alive', true)
      text.set('mode', 'crdt_text')
      text.set('content_version', 1)
      text.set('fields', new Y.Map())
      const content = new Y.XmlFragment()
      text.set('content', content)
      const block = new Y.XmlElement('block')
      content.insert(0, [block])
      block.setAttribute('kind', 'paragraph')
      const run = new Y.XmlText()
      block.insert(0, [run])
      run.insert(0, 'hello', { bold: true })
    }))

    // B catches up from the stream, then both change one field without seeing each other.
    const [envelope] = decodeStream((await b.nextBinary()).binary)
    Y.applyUpdate(docB, envelope.update)
    const fieldsOf = (doc) => doc.getMap('entities').get('4294967297').get('components').get('note').get('fields')
    const fromA = updateOf(docA, () => fieldsOf(docA).set('text', 'from A'))
    const fromB = updateOf(docB, () => {
      fieldsOf(docB).set('text', 'from B')
      fieldsOf(docB).delete('none')
      docB.getMap('entities').get('4294967297').get('components').get('transform').set('alive', false)
      fieldLww(entity(docB, 4294967298), 'bounds', { size: [100, 50] })
    })
    await commit(a, docA, fromA)
    await commit(b, docB, fromB)

    const served = await service.fetchDocument(BOARD, anna)
    assert.equal(served.updates.length, 3)
    const expected = { meta: view(served.doc.getMap('meta')), entities: view(served.doc.getMap('entities')) }
    assert.equal(expected.meta.schema_version, 2)
    assert.equal(Object.keys(expected.entities).length, 2)
    assert.deepEqual(dump([served.base, ...served.updates.map((u) => u.update)]), expected)

    await service.control('POST', `/boards/${BOARD}/bump-generation`)
    const compacted = await service.fetchDocument(BOARD, anna)
    assert.deepEqual(compacted.updates, [])
    assert.deepEqual(dump([compacted.base]), expected)
    await Promise.all([a.close(), b.close()])
  })
})
