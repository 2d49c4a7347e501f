// The realtime connection of a board: /boards/{id}/ws, authorised by the bearer header at the
// handshake. A commit (JSON text, or the binary frame [u32 JSON length][JSON][raw update]) is
// checked, applied to the board's document, recorded as the next event, acknowledged to its
// sender and sent to every connection of the board, the sender included: as a "commit"
// message and, to connections that asked for document updates, as an update stream frame
// (or a "yrs_update" text message). Previews go to the others with the sender's user id.
import crypto from 'node:crypto'

import { WebSocket, WebSocketServer } from 'ws'

import { userForRequest } from './auth.mjs'
import { CommitRefused } from './board_state.mjs'
import { schemaVersion } from './document.mjs'
import { decodeBase64, decodeCommitFrame } from './frames.mjs'
import { isObject } from './http.mjs'

const MESSAGE_LIMIT = 16 << 20

// Ordinals tell a board's writers apart in the ids they make; they stay below 2^16.
const ORDINAL_LIMIT = 65535

const STATUS_TEXT = { 401: 'Unauthorized', 403: 'Forbidden', 404: 'Not Found' }

// An answer to an opening request that is refused, written straight onto the socket.
const refuseUpgrade = (socket, status, message) => {
  const body = JSON.stringify({ error: message })
  socket.end(`HTTP/1.1 ${status} ${STATUS_TEXT[status] ?? 'Error'}\r\nContent-Type: application/json\r\n`
    + `Content-Length: ${Buffer.byteLength(body)}\r\nConnection: close\r\n\r\n${body}`)
}

class Refusal extends Error {
  constructor(reason, retryable = false) {
    super(reason)
    this.retryable = retryable
  }
}

export class Realtime {
  constructor(service) {
    this.service = service
    this.server = new WebSocketServer({ noServer: true, maxPayload: MESSAGE_LIMIT })
    this.rooms = new Map()
  }

  room(boardId) {
    let room = this.rooms.get(boardId)
    if (!room) {
      room = { connections: new Set(), ordinals: new Map(), nextOrdinal: 1, nackNext: null, loseNextAck: false, holdNextAck: false, heldAcks: [] }
      this.rooms.set(boardId, room)
    }
    return room
  }

  connections(boardId, sessionId = null) {
    const all = [...(this.rooms.get(boardId)?.connections ?? [])]
    return sessionId === null ? all : all.filter((conn) => conn.sessionId === sessionId)
  }

  // The opening request: answered with a refusal (`fault` is an injected one, if any), or
  // taken over as a connection.
  upgrade(req, socket, head, url, entry, fault) {
    const { store } = this.service
    const boardId = /^\/boards\/([^/]+)\/ws$/.exec(url.pathname)?.[1]
    const refuse = (status, message) => {
      entry.status = status
      refuseUpgrade(socket, status, message)
    }
    if (fault?.status) return refuse(fault.status, 'injected fault')
    if (boardId === undefined) return refuse(404, 'not found')
    const user = userForRequest(store, req.headers)
    if (user === null) return refuse(401, 'unauthorized')
    entry.user_id = user.id
    let board
    try {
      board = decodeURIComponent(boardId)
    } catch {
      return refuse(404, 'no such board')
    }
    const record = store.board(board)
    if (record === null) return refuse(404, 'no such board')
    const role = store.roleOf(record, user.id)
    if (role === null) return refuse(403, 'no access to this board')
    const query = url.searchParams
    const conn = {
      boardId: record.id,
      user,
      role,
      sessionId: (query.get('session_id') ?? '').slice(0, 128) || crypto.randomUUID(),
      displayName: (query.get('display_name') ?? '').slice(0, 100) || user.username,
      documentUpdates: query.get('yrs_v1') === 'true',
      binaryUpdates: query.get('yrs_binary') === 'true',
    }
    this.server.handleUpgrade(req, socket, head, (ws) => {
      entry.status = 101
      this.accept(ws, conn)
    })
  }

  accept(ws, conn) {
    conn.ws = ws
    const room = this.room(conn.boardId)
    room.connections.add(conn)
    if (!room.ordinals.has(conn.sessionId)) {
      room.ordinals.set(conn.sessionId, room.nextOrdinal)
      room.nextOrdinal = (room.nextOrdinal % ORDINAL_LIMIT) + 1
    }
    conn.ordinal = room.ordinals.get(conn.sessionId)
    ws.on('error', () => ws.terminate())
    ws.on('close', () => {
      room.connections.delete(conn)
      this.sendSessions(conn.boardId)
    })
    ws.on('message', (data, isBinary) => {
      try {
        this.receive(conn, data, isBinary)
      } catch (error) {
        console.error(`board-service: realtime message failed: ${error.stack ?? error}`)
        this.send(conn, { type: 'error', error: 'service error' })
      }
    })
    this.send(conn, { type: 'id_ordinal', ordinal: conn.ordinal })
    this.sendSessions(conn.boardId)
  }

  send(conn, message) {
    if (conn.stalled) return
    if (conn.ws.readyState === WebSocket.OPEN) conn.ws.send(typeof message === 'string' || Buffer.isBuffer(message) ? message : JSON.stringify(message))
  }

  // Who is on the board: one entry per user, in the order they came.
  sendSessions(boardId) {
    const users = new Map()
    for (const conn of this.connections(boardId)) {
      if (users.has(conn.user.id)) continue
      const pictureKey = conn.user.profile_picture_key
      users.set(conn.user.id, {
        user_id: conn.user.id,
        display_name: conn.displayName,
        username: conn.user.username,
        profile_picture_url: pictureKey ? this.service.publicFileUrl(pictureKey) : null,
      })
    }
    const message = JSON.stringify({ type: 'sessions_update', users: [...users.values()] })
    for (const conn of this.connections(boardId)) this.send(conn, message)
  }

  receive(conn, data, isBinary) {
    if (isBinary) {
      let frame
      try {
        frame = decodeCommitFrame(data)
      } catch (error) {
        return this.nack(conn, null, new Refusal(`malformed binary commit: ${error.message}`))
      }
      if (!isObject(frame.message) || frame.message.type !== 'commit') {
        return this.nack(conn, null, new Refusal('a binary frame must carry a commit'))
      }
      return this.commit(conn, frame.message, frame.update)
    }
    let message
    try {
      message = JSON.parse(data.toString('utf8'))
    } catch {
      return this.send(conn, { type: 'error', error: 'message is not JSON' })
    }
    if (!isObject(message) || typeof message.type !== 'string') return this.send(conn, { type: 'error', error: 'message without a "type"' })
    if (message.type === 'commit') return this.commit(conn, message, null)
    if (message.type === 'preview') return this.preview(conn, message)
    return this.send(conn, { type: 'error', error: `unknown message type ${JSON.stringify(message.type.slice(0, 64))}` })
  }

  preview(conn, message) {
    if (message.payload === undefined || message.payload === null) return
    const relayed = JSON.stringify({ type: 'preview', payload: message.payload, user_id: conn.user.id, session_id: conn.sessionId })
    for (const other of this.connections(conn.boardId)) {
      if (other !== conn) this.send(other, relayed)
    }
  }

  // A presence record the service itself sends in a user's name to the board's connections but
  // those of the user it answers anyway (an answer and a record of one revision would race).
  relayPreview(boardId, userId, payload, answeredUserId) {
    const relayed = JSON.stringify({ type: 'preview', payload, user_id: userId, session_id: null })
    for (const conn of this.connections(boardId)) {
      if (conn.user.id !== answeredUserId) this.send(conn, relayed)
    }
  }

  nack(conn, clientEventId, refusal) {
    this.send(conn, { type: 'nack', client_event_id: clientEventId, retryable: refusal.retryable, reason: refusal.message })
  }

  commit(conn, message, binaryUpdate) {
    const clientEventId = [message.client_event_id, message.payload?.client_event_id].find((id) => typeof id === 'string') ?? null
    try {
      const room = this.room(conn.boardId)
      if (room.nackNext !== null) {
        const { retryable, reason, withoutId } = room.nackNext
        room.nackNext = null
        if (withoutId) return this.nack(conn, null, new Refusal(reason, retryable))
        throw new Refusal(reason, retryable)
      }
      // A commit sent again (its ack was lost) is acknowledged again, not recorded twice.
      const state = this.service.store.boardState(conn.boardId)
      const known = state.committedSeq(clientEventId)
      if (known !== undefined) return this.send(conn, { type: 'ack', client_event_id: clientEventId, seq: known })
      const commit = this.checkCommit(conn, state, message, binaryUpdate, clientEventId)
      const event = state.commit(commit)
      if (room.loseNextAck) {
        // Recorded, but the sender never hears of it: its connection is gone first.
        room.loseNextAck = false
        conn.ws.terminate()
        return this.broadcast(conn.boardId, state, event, commit.update)
      }
      const ack = { type: 'ack', client_event_id: clientEventId, seq: event.seq }
      if (room.holdNextAck) {
        room.holdNextAck = false
        room.heldAcks.push({ conn, ack })
      } else {
        this.send(conn, ack)
      }
      this.broadcast(conn.boardId, state, event, commit.update)
    } catch (error) {
      if (error instanceof Refusal) return this.nack(conn, clientEventId, error)
      if (error instanceof CommitRefused) return this.nack(conn, clientEventId, new Refusal(error.message))
      throw error
    }
  }

  // The commit as the board records it, or a Refusal naming what is wrong with it.
  checkCommit(conn, state, message, binaryUpdate, clientEventId) {
    if (conn.role === 'viewer') throw new Refusal('viewers cannot change this board')
    if (clientEventId !== null && clientEventId.length > 200) throw new Refusal('client_event_id is longer than 200 characters')
    if (typeof message.event_type !== 'string' || message.event_type === '' || message.event_type.length > 100) {
      throw new Refusal('commit without a valid "event_type"')
    }
    if (!isObject(message.payload)) throw new Refusal('commit "payload" must be an object')
    const envelope = message.yrs ?? null
    if (envelope === null) {
      if (binaryUpdate !== null) throw new Refusal('a binary commit needs a "yrs" envelope')
      return { ...this.commitFields(conn, message, clientEventId), update: null }
    }
    if (!isObject(envelope)) throw new Refusal('"yrs" must be an object or null')
    if (envelope.encoding !== 'yrs-v1') throw new Refusal(`unsupported encoding ${JSON.stringify(envelope.encoding)}`)
    if (envelope.protocol_version !== 1) throw new Refusal(`unsupported protocol version ${JSON.stringify(envelope.protocol_version)}`)
    if (envelope.base_generation !== state.generation) {
      throw new Refusal(`base generation ${JSON.stringify(envelope.base_generation)} is not the board's generation ${state.generation}`)
    }
    const documentSchema = schemaVersion(state.doc)
    if (envelope.schema_version !== documentSchema) {
      throw new Refusal(`schema version ${JSON.stringify(envelope.schema_version)} is not the document's ${documentSchema}`)
    }
    if (!Number.isInteger(envelope.observed_seq) || !Number.isInteger(envelope.writer_client_id) || envelope.writer_client_id < 0) {
      throw new Refusal('envelope needs integer "observed_seq" and "writer_client_id"')
    }
    const update = binaryUpdate ?? decodeBase64(envelope.update_b64)
    if (binaryUpdate !== null && envelope.update_b64 !== '') throw new Refusal('a binary commit carries its update after the JSON, not in "update_b64"')
    if (update === null) throw new Refusal('"update_b64" is not standard base64')
    if (update.length === 0) throw new Refusal('the commit carries an empty update')
    return { ...this.commitFields(conn, message, clientEventId), update }
  }

  commitFields(conn, message, clientEventId) {
    return { eventType: message.event_type, payload: message.payload, clientEventId, sessionId: conn.sessionId, userId: conn.user.id }
  }

  broadcast(boardId, state, event, update) {
    const commit = JSON.stringify(event)
    let frame = null
    let text = null
    if (update !== null) {
      frame = state.frame({ seq: event.seq, clientEventId: event.client_event_id, update })
      text = JSON.stringify({ type: 'yrs_update', seq: event.seq, yupdate: Buffer.from(update).toString('base64'), client_event_id: event.client_event_id })
    }
    for (const conn of this.connections(boardId)) {
      this.send(conn, commit)
      if (update !== null && conn.documentUpdates) this.send(conn, conn.binaryUpdates ? frame : text)
    }
  }

  // ---- control: faults on the board's connections; each returns how many connections it reached ----

  resync(boardId, sessionId = null) {
    const targets = this.connections(boardId, sessionId)
    for (const conn of targets) this.send(conn, { type: 'resync' })
    return targets.length
  }

  // Ends connections without a closing handshake, as a lost network would.
  drop(boardId, sessionId = null) {
    const targets = this.connections(boardId, sessionId)
    for (const conn of targets) conn.ws.terminate()
    return targets.length
  }

  // "binary": a stream frame whose declared length runs past its end; "text": text that is not JSON;
  // "update": a whole stream frame, numbered one past the head in the board's generation, whose
  // update no document can read. Nothing is recorded.
  sendMalformed(boardId, kind, sessionId = null) {
    const targets = this.connections(boardId, sessionId)
    const frames = {
      text: () => '{"type": "commit", ',
      binary: () => Buffer.from([0, 0, 0, 40, 1, 0, 0]),
      update: () => {
        const state = this.service.store.boardState(boardId)
        return state.frame({ seq: state.head + 1, clientEventId: null, update: new Uint8Array([0xff, 0xff, 0xff, 0xff]) })
      },
    }
    const frame = frames[kind]()
    for (const conn of targets) this.send(conn, frame)
    return targets.length
  }

  nackNextCommit(boardId, retryable, reason, withoutId = false) {
    this.room(boardId).nackNext = { retryable, reason, withoutId }
  }

  loseNextAck(boardId) {
    this.room(boardId).loseNextAck = true
  }

  holdNextAck(boardId) {
    this.room(boardId).holdNextAck = true
  }

  // The acks held back, sent now, to stalled connections too; how many.
  releaseAcks(boardId) {
    const room = this.room(boardId)
    const held = room.heldAcks
    room.heldAcks = []
    for (const { conn, ack } of held) if (conn.ws.readyState === WebSocket.OPEN) conn.ws.send(JSON.stringify(ack))
    return held.length
  }

  // Raw frames: text as it is, or binary bytes; they reach stalled connections too.
  sendRaw(boardId, data, sessionId = null) {
    const targets = this.connections(boardId, sessionId)
    for (const conn of targets) if (conn.ws.readyState === WebSocket.OPEN) conn.ws.send(data)
    return targets.length
  }

  // Pings each connection with the payload; the pongs' payloads, as text, once every
  // connection answered or a second passed.
  async ping(boardId, payload, sessionId = null) {
    const targets = this.connections(boardId, sessionId)
    const pongs = await Promise.all(targets.map((conn) => new Promise((resolve) => {
      const timer = setTimeout(() => resolve(null), 1000)
      conn.ws.once('pong', (data) => {
        clearTimeout(timer)
        resolve(data.toString('utf8'))
      })
      conn.ws.ping(Buffer.from(payload, 'utf8'))
    })))
    return pongs.filter((pong) => pong !== null)
  }

  // A closing handshake started by the service.
  close(boardId, code, sessionId = null) {
    const targets = this.connections(boardId, sessionId)
    for (const conn of targets) conn.ws.close(code)
    return targets.length
  }

  // The connection stays open but goes silent both ways: nothing is sent, nothing read
  // (not even a ping, so no pong goes back), as a peer behind a dead route looks.
  stall(boardId, sessionId = null) {
    const targets = this.connections(boardId, sessionId)
    for (const conn of targets) {
      conn.stalled = true
      conn.ws._socket.pause()
    }
    return targets.length
  }

  closeBoard(boardId) {
    this.drop(boardId)
    this.rooms.delete(boardId)
  }
}
