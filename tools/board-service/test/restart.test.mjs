// A service started again on its data folder goes on where it stopped.
import assert from 'node:assert/strict'
import { test } from 'node:test'

import * as Y from 'yjs'

import { ANNA, commitMessage, startService, updateOf } from '../testing/harness.mjs'

const BOARD = 'b-roadmap'

test('documents, logs, generations, snapshots and tokens survive a restart', { timeout: 60_000 }, async () => {
  const first = await startService()
  const token = await first.login(ANNA)
  const client = await first.connect(BOARD, token)
  const { doc } = await first.fetchDocument(BOARD, token)
  const commit = async (update, generation = 1) => {
    const message = commitMessage({ sessionId: client.sessionId, update, generation, writer: doc.clientID })
    client.send(message)
    return { message, seq: (await client.nextOfType('ack')).seq }
  }
  const fields = () => doc.getMap('entities').get('4294967298').get('components').get('shape').get('fields')
  const early = await commit(updateOf(doc, () => fields().set('rotation', 1)))
  const plain = await commit(null)
  await first.control('POST', `/boards/${BOARD}/collect-events`, { through: early.seq })
  const { generation } = await first.control('POST', `/boards/${BOARD}/bump-generation`)
  await commit(updateOf(doc, () => fields().set('rotation', 2)), generation)
  await first.control('POST', `/boards/${BOARD}/snapshot`)
  const before = {
    board: await first.control('GET', `/boards/${BOARD}`),
    events: (await first.request('GET', `/boards/${BOARD}/events?since=0`, { token })).json,
    document: Y.encodeStateAsUpdate((await first.fetchDocument(BOARD, token)).doc),
  }
  await client.close()
  await first.stop({ keepData: true })

  const second = await startService([], first.dataDir)
  try {
    const board = await second.control('GET', `/boards/${BOARD}`)
    assert.deepEqual({ ...board, connections: [] }, { ...before.board, connections: [] })
    assert.deepEqual((await second.request('GET', `/boards/${BOARD}/events?since=0`, { token })).json, before.events)
    const again = await second.fetchDocument(BOARD, token)
    assert.equal(again.generation, generation)
    const reread = new Y.Doc()
    Y.applyUpdate(reread, before.document)
    assert.deepEqual(again.doc.getMap('entities').toJSON(), reread.getMap('entities').toJSON())
    assert.equal(again.doc.getMap('entities').get('4294967298').get('components').get('shape').get('fields').get('rotation'), 2)

    const reconnected = await second.connect(BOARD, token)
    reconnected.send(plain.message)
    assert.equal((await reconnected.nextOfType('ack')).seq, plain.seq, 'a commit already taken is recognised after the restart')
    reconnected.send(commitMessage({ sessionId: reconnected.sessionId }))
    assert.equal((await reconnected.nextOfType('ack')).seq, board.head + 1)
    await reconnected.close()
  } finally {
    await second.stop()
  }
})
