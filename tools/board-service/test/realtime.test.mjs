// Scripted realtime clients on one board, and the control hooks that inject faults.
import assert from 'node:assert/strict'
import { after, before, describe, test } from 'node:test'

import * as Y from 'yjs'

import { ANNA, BORIS, CHEN, commitFrame, commitMessage, decodeStream, startService, updateOf } from '../testing/harness.mjs'

const BOARD = 'b-roadmap'

// Changes one field of a seeded element.
const recolour = (doc, colour) => updateOf(doc, () => {
  doc.getMap('entities').get('4294967297').get('components').get('shape').get('fields').set('fillColor', colour)
})

describe('realtime', { timeout: 60_000 }, () => {
  let service
  let anna
  let boris
  let chen
  const head = async () => (await service.control('GET', `/boards/${BOARD}`)).head

  before(async () => {
    service = await startService()
    anna = await service.login(ANNA)
    boris = await service.login(BORIS)
    chen = await service.login(CHEN)
  })
  after(() => service.stop())

  test('the handshake checks the bearer header and the board', async () => {
    const refusals = [[undefined, BOARD, 401], ['not-a-token', BOARD, 401], [anna, 'no-such-board', 404], [chen, 'b-sketches', 403]]
    for (const [token, board, status] of refusals) {
      await assert.rejects(service.connect(board, token), (error) => error.status === status, `${board} ${status}`)
    }
    const logged = await service.control('GET', `/requests?path=/boards/${BOARD}/ws`)
    assert.deepEqual(logged.map((e) => [e.status, e.authorization]), [[401, false], [401, true]])
  })

  test('a connection gets its ordinal, and everyone the list of users on the board', async () => {
    const a = await service.connect(BOARD, anna, { displayName: 'Anna A.' })
    const first = await a.nextOfType('id_ordinal')
    assert.deepEqual((await a.nextOfType('sessions_update')).users.map((u) => u.user_id), ['u-anna'])
    const b = await service.connect(BOARD, boris)
    const second = await b.nextOfType('id_ordinal')
    assert.notEqual(second.ordinal, first.ordinal)
    const seen = await a.nextOfType('sessions_update')
    assert.deepEqual(seen.users.map((u) => [u.user_id, u.display_name]), [['u-anna', 'Anna A.'], ['u-boris', 'Desktop']])
    await b.close()
    assert.deepEqual((await a.nextOfType('sessions_update')).users.map((u) => u.user_id), ['u-anna'])
    const again = await service.connect(BOARD, boris, { sessionId: b.sessionId })
    assert.equal((await again.nextOfType('id_ordinal')).ordinal, second.ordinal, 'a reconnecting session keeps its ordinal')
    await Promise.all([a.close(), again.close()])
  })

  test('a commit is acked to its sender and reaches every connection as a commit and an update of one sequence number', async () => {
    const a = await service.connect(BOARD, anna)
    const b = await service.connect(BOARD, boris)
    const c = await service.connect(BOARD, chen, { binary: false })
    const { doc, seq: observed } = await service.fetchDocument(BOARD, anna)
    const update = recolour(doc, '#000000')
    const message = commitMessage({ sessionId: a.sessionId, update, writer: doc.clientID, observed })
    a.sendBinary(commitFrame(message))

    const ack = await a.nextOfType('ack')
    assert.equal(ack.client_event_id, message.client_event_id)
    for (const client of [a, b, c]) {
      const commit = await client.nextOfType('commit')
      assert.equal(commit.seq, ack.seq)
      assert.equal(commit.client_event_id, message.client_event_id)
      assert.equal(commit.user_id, 'u-anna')
      assert.equal(commit.session_id, a.sessionId)
      assert.deepEqual(commit.payload, message.payload)
    }
    for (const client of [a, b]) {
      const [envelope] = decodeStream((await client.nextBinary()).binary)
      assert.deepEqual([envelope.seq, envelope.clientEventId, envelope.update], [ack.seq, message.client_event_id, update])
    }
    const text = await c.nextOfType('yrs_update')
    assert.deepEqual([text.seq, text.yupdate], [ack.seq, message.yrs.update_b64])

    const page = await service.request('GET', `/boards/${BOARD}/yrs/updates?since_seq=${observed}&base_generation=1&limit=2000`, { token: anna })
    assert.equal(page.headers.get('x-has-more'), 'false')
    assert.equal(page.headers.get('x-next-event-seq'), String(ack.seq))
    assert.deepEqual(decodeStream(page.body).map((e) => [e.seq, e.clientEventId, e.update]), [[ack.seq, message.client_event_id, update]])
    const events = await service.request('GET', `/boards/${BOARD}/events?since=${ack.seq - 1}`, { token: anna })
    assert.deepEqual(events.json.map((e) => [e.seq, e.client_event_id, e.payload]), [[ack.seq, message.client_event_id, message.payload]])
    const after = await service.fetchDocument(BOARD, boris)
    assert.deepEqual(after.doc.getMap('entities').toJSON(), doc.getMap('entities').toJSON())

    // The same commit again (a re-send after a lost ack) is acked with its first number, not applied twice.
    b.send(message)
    assert.equal((await b.nextOfType('ack')).seq, ack.seq)
    assert.equal(await head(), ack.seq)

    // A text commit carries its update in base64.
    const second = commitMessage({ sessionId: b.sessionId, update: recolour(doc, '#FFFFFF'), writer: doc.clientID, observed: ack.seq })
    b.send(second)
    assert.equal((await b.nextOfType('ack')).seq, ack.seq + 1)
    await Promise.all([a, b, c].map((client) => client.close()))
  })

  test('a commit the service cannot take is refused for good, and nothing is recorded', async () => {
    const a = await service.connect(BOARD, anna)
    const viewer = await service.connect(BOARD, chen)
    const { doc } = await service.fetchDocument(BOARD, anna)
    const fork = () => {
      const copy = new Y.Doc()
      Y.applyUpdate(copy, Y.encodeStateAsUpdate(doc))
      return copy
    }
    // Each commit is made on its own copy, so that none depends on one that was refused.
    const good = () => {
      const copy = fork()
      return commitMessage({ sessionId: a.sessionId, update: recolour(copy, '#ABCDEF'), writer: copy.clientID })
    }
    // An update that needs a change the service never received.
    const orphan = fork()
    recolour(orphan, '#123456')
    const dependent = recolour(orphan, '#654321')
    const edit = (change) => (m) => {
      change(m)
      return m
    }
    const cases = [
      ['encoding', edit((m) => { m.yrs.encoding = 'yrs-v2' })],
      ['protocol', edit((m) => { m.yrs.protocol_version = 2 })],
      ['generation', edit((m) => { m.yrs.base_generation = 7 })],
      ['schema', edit((m) => { m.yrs.schema_version = 1 })],
      ['base64', edit((m) => { m.yrs.update_b64 = 'not base64!' })],
      ['empty update', edit((m) => { m.yrs.update_b64 = '' })],
      ['undecodable update', edit((m) => { m.yrs.update_b64 = Buffer.from([1, 2, 3]).toString('base64') })],
      ['missing dependency', edit((m) => { m.yrs.update_b64 = Buffer.from(dependent).toString('base64') })],
      ['payload', edit((m) => { m.payload = 'text' })],
      ['event type', edit((m) => { delete m.event_type })],
    ]
    const before = await head()
    for (const [name, change] of cases) {
      const message = change(good())
      a.send(message)
      const nack = await a.nextOfType('nack')
      assert.deepEqual([nack.client_event_id, nack.retryable, typeof nack.reason], [message.client_event_id, false, 'string'], name)
    }
    const garbage = [
      Buffer.from([0, 0, 1, 0, 123]), // a JSON length past the frame's end
      Buffer.from([0xff, 0xff]), // shorter than its length word
      Buffer.from([0, 0, 0, 2, 0xc3, 0x28]), // JSON that is not UTF-8
      Buffer.from([0, 0, 0, 2, 0x5b, 0x5d]), // JSON that is not a commit
    ]
    for (const frame of garbage) {
      a.sendBinary(frame)
      assert.equal((await a.nextOfType('nack')).retryable, false, frame.toString('hex'))
    }
    for (const text of ['null', '[]', '{"type": 5}', '{"type": "unknown"}', 'not json']) {
      a.send(text)
      assert.equal(typeof (await a.nextOfType('error')).error, 'string', text)
    }
    const fromViewer = good()
    viewer.send(fromViewer)
    assert.equal((await viewer.nextOfType('nack')).client_event_id, fromViewer.client_event_id)
    assert.equal(await head(), before)

    // Nothing of that stops the connection: the next good commit is acked.
    a.send(good())
    assert.equal((await a.nextOfType('ack')).seq, before + 1)
    await Promise.all([a.close(), viewer.close()])
  })

  test('a preview reaches the others with the sender\'s user id and is not echoed', async () => {
    const a = await service.connect(BOARD, anna)
    const b = await service.connect(BOARD, boris)
    const payload = { kind: 'cursor', x: 12.5, y: -3, client_id: a.sessionId }
    a.send({ type: 'preview', payload, session_id: a.sessionId })
    const seen = await b.nextOfType('preview')
    assert.deepEqual([seen.payload, seen.user_id], [payload, 'u-anna'])
    // The service handles a connection's messages in order: an echo would come before this ack.
    a.send(commitMessage({ sessionId: a.sessionId }))
    await a.nextOfType('ack')
    assert.equal(a.queue.some((m) => m.type === 'preview'), false)
    await Promise.all([a.close(), b.close()])
  })

  test('a voting change reaches everyone else on the board as the starter\'s record, without anybody\'s own keys', async () => {
    const a = await service.connect(BOARD, anna)
    const b = await service.connect(BOARD, boris)
    const started = await service.request('POST', `/boards/${BOARD}/voting`, { token: anna, json: { candidateIds: ['4294967297', '4294967298'], votesPerParticipant: 2, minutes: 5, anonymous: false } })
    const seen = await b.nextOfType('preview')
    assert.equal(seen.user_id, 'u-anna')
    assert.equal(seen.payload.voting.sessionId, started.json.sessionId)
    assert.equal(seen.payload.voting.rev, started.json.rev)
    for (const own of ['myStatus', 'myFinished', 'myVotesUsed', 'myVotes', 'votesLeft']) assert.equal(Object.hasOwn(seen.payload.voting, own), false, own)

    await service.request('POST', `/boards/${BOARD}/voting/participation`, { token: boris, json: { status: 'joined' } })
    await service.request('POST', `/boards/${BOARD}/voting/vote`, { token: boris, json: { candidate: '4294967298' } })
    const finished = await service.request('POST', `/boards/${BOARD}/voting/finish`, { token: boris, json: {} })
    assert.deepEqual([finished.json.status, finished.json.myStatus, finished.json.myFinished, finished.json.myVotesUsed], ['active', 'joined', true, 1])
    const asAnna = await service.request('GET', `/boards/${BOARD}/voting`, { token: anna })
    assert.deepEqual([asAnna.json.myFinished, asAnna.json.myVotesUsed, Object.hasOwn(asAnna.json, 'myStatus')], [false, 0, false])
    assert.deepEqual(asAnna.json.participants.map((p) => [p.userId, p.name, p.status, p.done]), [['u-boris', 'boris', 'joined', true]])
    assert.deepEqual([asAnna.json.counts, asAnna.json.voters['4294967298']], [{ 4294967297: 0, 4294967298: 1 }, ['u-boris']])
    // Boris's own changes reached Anna's connection, never his.
    assert.equal((await a.nextOfType('preview')).payload.voting.rev, started.json.rev + 1)
    const ended = await service.request('POST', `/boards/${BOARD}/voting/end`, { token: anna, json: {} })
    assert.equal(ended.json.status, 'ended')
    assert.equal((await b.nextOfType('preview')).payload.voting.status, 'ended')
    assert.equal(a.queue.some((m) => m.type === 'preview' && m.payload.voting?.status === 'ended'), false)
    await Promise.all([a.close(), b.close()])
  })

  test('control: resync, drop and malformed frames reach the board\'s connections', async () => {
    const a = await service.connect(BOARD, anna)
    const b = await service.connect(BOARD, boris)
    assert.deepEqual(await service.control('POST', `/boards/${BOARD}/resync`), { connections: 2 })
    await Promise.all([a.nextOfType('resync'), b.nextOfType('resync')])

    await service.control('POST', `/boards/${BOARD}/malformed`, { kind: 'binary' })
    for (const client of [a, b]) {
      const frame = await client.nextBinary()
      assert.throws(() => decodeStream(frame.binary), /truncated frame body/)
    }
    const before = await head()
    await service.control('POST', `/boards/${BOARD}/malformed`, { kind: 'update', session_id: a.sessionId })
    const [unreadable] = decodeStream((await a.nextBinary()).binary)
    assert.equal(unreadable.seq, before + 1)
    assert.throws(() => Y.applyUpdate(new Y.Doc(), unreadable.update))
    assert.equal(await head(), before, 'nothing recorded')
    await service.control('POST', `/boards/${BOARD}/malformed`, { kind: 'text', session_id: b.sessionId })
    assert.equal(typeof (await b.next((m) => m.text !== undefined)).text, 'string')

    assert.deepEqual(await service.control('POST', `/boards/${BOARD}/drop`, { session_id: a.sessionId }), { connections: 1 })
    assert.equal(await a.closed, 1006, 'dropped without a closing handshake')
    await b.close()
  })

  test('control: the next commit is nacked, retryable or not, once', async () => {
    const a = await service.connect(BOARD, anna)
    for (const retryable of [true, false]) {
      await service.control('POST', `/boards/${BOARD}/nack-next`, { retryable, reason: 'test' })
      const refused = commitMessage({ sessionId: a.sessionId })
      a.send(refused)
      assert.deepEqual(await a.nextOfType('nack'), { type: 'nack', client_event_id: refused.client_event_id, retryable, reason: 'test' })
      const accepted = commitMessage({ sessionId: a.sessionId })
      a.send(accepted)
      assert.equal((await a.nextOfType('ack')).client_event_id, accepted.client_event_id)
    }
    await a.close()
  })

  test('control: collected events leave a gap that the events header shows', async () => {
    const a = await service.connect('b-sketches', anna)
    let last
    for (let i = 0; i < 3; i++) {
      a.send(commitMessage({ sessionId: a.sessionId }))
      last = (await a.nextOfType('ack')).seq
    }
    await a.close()
    const collected = await service.control('POST', '/boards/b-sketches/collect-events', { through: last - 1 })
    assert.equal(collected.min_event_seq, last)
    const page = await service.request('GET', `/boards/b-sketches/events?since=${last - 3}`, { token: anna })
    assert.equal(Number(page.headers.get('x-min-event-seq')), last)
    assert.ok(Number(page.headers.get('x-min-event-seq')) > last - 3 + 1, 'a client at since would see the gap')
    assert.deepEqual(page.json.map((e) => e.seq), [last])
  })

  test('control: a new generation answers 410 to the old one, and a snapshot comes from the document', async () => {
    const a = await service.connect(BOARD, anna)
    const before = await service.fetchDocument(BOARD, anna)
    const { generation } = await service.control('POST', `/boards/${BOARD}/bump-generation`)
    assert.equal(generation, before.generation + 1)
    const stale = await service.request('GET', `/boards/${BOARD}/yrs/updates?since_seq=${before.seq}&base_generation=${before.generation}`, { token: anna })
    assert.equal(stale.status, 410)
    const base = await service.request('GET', `/boards/${BOARD}/yrs/base`, { token: anna })
    assert.equal(base.headers.get('x-base-generation'), String(generation))
    assert.equal(base.headers.get('x-base-seq'), String(await head()))
    const fresh = await service.fetchDocument(BOARD, anna)
    assert.deepEqual(fresh.updates, [])
    assert.deepEqual(fresh.doc.getMap('entities').toJSON(), before.doc.getMap('entities').toJSON())

    const old = commitMessage({ sessionId: a.sessionId, update: recolour(before.doc, '#0000FF'), generation: before.generation })
    a.send(old)
    assert.equal((await a.nextOfType('nack')).retryable, false)
    a.send({ ...old, yrs: { ...old.yrs, base_generation: generation } })
    await a.nextOfType('ack')
    await a.close()

    const previous = (await service.request('GET', `/boards/${BOARD}/snapshots/latest`, { token: anna })).headers.get('etag')
    const made = await service.control('POST', `/boards/${BOARD}/snapshot`)
    assert.equal(made.seq, await head())
    assert.notEqual(made.etag, previous)
    const snapshot = await service.request('GET', `/boards/${BOARD}/snapshots/latest`, { token: anna })
    assert.equal(snapshot.headers.get('etag'), made.etag)
    const shape = snapshot.json.state.entities.find((e) => e.id === 4294967297).components.find((c) => c.type === 'shape')
    assert.equal(shape.fillColor, '#0000FF')
  })

  test('control: a path answers an injected status once, and a delayed path answers after a later request', async () => {
    await service.control('POST', '/faults', { path: '/boards/all', status: 503 })
    const failed = await service.request('GET', '/boards/all', { token: anna })
    assert.deepEqual([failed.status, failed.json], [503, { error: 'injected fault' }])
    assert.equal((await service.request('GET', '/boards/all', { token: anna })).status, 200)

    await service.control('POST', '/faults', { path: `/boards/${BOARD}/ws`, status: 503 })
    await assert.rejects(service.connect(BOARD, anna), (error) => error.status === 503)

    // Generous, so that a busy machine answers the later request well within it.
    await service.control('POST', '/delays', { method: 'GET', path: '/me', ms: 1500 })
    let answered = false
    const delayed = service.request('GET', '/me', { token: anna }).then((answer) => {
      answered = true
      return answer
    })
    assert.equal((await service.request('GET', '/server-settings/public')).status, 200)
    assert.equal(answered, false)
    assert.equal((await delayed).status, 200)
  })
})
