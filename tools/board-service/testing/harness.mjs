// Test harness: runs the service as a child process on an ephemeral port with a fresh data
// folder, and speaks to it as the desktop client would, over REST and WebSocket.
import { spawn } from 'node:child_process'
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import readline from 'node:readline'

import WebSocket from 'ws'
import * as Y from 'yjs'

const BIN = new URL('../bin/board-service.mjs', import.meta.url).pathname

export const ANNA = { email: 'anna@example.test', password: 'anna-dev-password', id: 'u-anna' }
export const BORIS = { email: 'boris@example.test', password: 'boris-dev-password', id: 'u-boris' }
export const CHEN = { email: 'chen@example.test', password: 'chen-dev-password', id: 'u-chen' }

// A fresh data folder unless one is given (to start again on what a stopped service left).
export const startService = async (args = [], dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'board-service-test-'))) => {
  const child = spawn(process.execPath, [BIN, '--port', '0', '--data', dataDir, ...args], { stdio: ['ignore', 'pipe', 'inherit'] })
  // A test process that dies takes its service with it.
  process.once('exit', () => child.kill())
  const firstLine = await new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).once('line', resolve)
    child.once('exit', (code) => reject(new Error(`the service exited with ${code} before it listened`)))
  })
  const url = /^board-service listening on (http:\/\/127\.0\.0\.1:\d+)$/.exec(firstLine)?.[1]
  if (!url) throw new Error(`unexpected first line: ${firstLine}`)
  return new Service(url, child, dataDir)
}

class Service {
  constructor(url, child, dataDir) {
    this.url = url
    this.child = child
    this.dataDir = dataDir
    this.exited = new Promise((resolve) => child.once('exit', resolve))
  }

  // {status, headers, body (Buffer), json (parsed when the answer is JSON)}.
  async request(method, pathAndQuery, { token, json, body, headers = {} } = {}) {
    const init = { method, headers: { ...headers } }
    if (token !== undefined) init.headers.authorization = `Bearer ${token}`
    if (json !== undefined) {
      init.body = JSON.stringify(json)
      init.headers['content-type'] = 'application/json'
    } else if (body !== undefined) {
      init.body = body
    }
    const response = await fetch(`${this.url}${pathAndQuery}`, init)
    const bytes = Buffer.from(await response.arrayBuffer())
    const isJson = (response.headers.get('content-type') ?? '').startsWith('application/json')
    return { status: response.status, headers: response.headers, body: bytes, json: isJson ? JSON.parse(bytes.toString('utf8')) : undefined }
  }

  async login(user) {
    const answer = await this.request('POST', '/login', { json: { email: user.email, password: user.password } })
    if (answer.status !== 200) throw new Error(`login failed: ${answer.status}`)
    return answer.json.access_token
  }

  async control(method, path, json) {
    const answer = await this.request(method, `/_control${path}`, { json })
    if (answer.status >= 300) throw new Error(`control ${path}: ${answer.status} ${answer.body}`)
    return answer.json
  }

  // The board's document as a client bootstraps it: the base, then every update page.
  async fetchDocument(boardId, token) {
    const base = await this.request('GET', `/boards/${boardId}/yrs/base`, { token })
    const doc = new Y.Doc()
    Y.applyUpdate(doc, base.body)
    const generation = Number(base.headers.get('x-base-generation'))
    let since = Number(base.headers.get('x-base-seq'))
    const updates = []
    for (;;) {
      const page = await this.request('GET', `/boards/${boardId}/yrs/updates?since_seq=${since}&base_generation=${generation}&limit=2000`, { token })
      if (page.status !== 200) throw new Error(`updates page: ${page.status}`)
      for (const envelope of decodeStream(page.body)) {
        Y.applyUpdate(doc, envelope.update)
        updates.push(envelope)
      }
      since = Number(page.headers.get('x-next-event-seq'))
      if (page.headers.get('x-has-more') !== 'true') break
    }
    return { doc, base: base.body, updates, generation, seq: since }
  }

  async connect(boardId, token, { sessionId = crypto.randomUUID(), displayName = 'Desktop', canonical = true, binary = true } = {}) {
    const query = new URLSearchParams({ session_id: sessionId, display_name: displayName })
    if (canonical) {
      query.set('yrs_v1', 'true')
      query.set('yrs_binary', String(binary))
      query.set('yrs_authority', 'true')
    }
    const ws = new WebSocket(`${this.url.replace('http://', 'ws://')}/boards/${boardId}/ws?${query}`, {
      headers: token === undefined ? {} : { authorization: `Bearer ${token}` },
    })
    const client = new Client(ws, sessionId)
    await new Promise((resolve, reject) => {
      ws.once('open', resolve)
      ws.once('unexpected-response', (_req, res) => reject(Object.assign(new Error(`handshake refused: ${res.statusCode}`), { status: res.statusCode })))
      ws.once('error', reject)
    })
    return client
  }

  async stop({ keepData = false } = {}) {
    this.child.kill()
    await this.exited
    if (!keepData) fs.rmSync(this.dataDir, { recursive: true, force: true })
  }
}

// A scripted realtime client: every message it receives is queued, and `next` takes the
// first one that matches, waiting for it when it has not come yet.
export class Client {
  constructor(ws, sessionId) {
    this.ws = ws
    this.sessionId = sessionId
    this.queue = []
    this.waiters = []
    this.closed = new Promise((resolve) => ws.once('close', (code) => resolve(code)))
    ws.on('message', (data, isBinary) => {
      const message = isBinary ? { binary: Buffer.from(data) } : parseText(data.toString('utf8'))
      const waiter = this.waiters.find((w) => w.predicate(message))
      if (waiter) {
        this.waiters = this.waiters.filter((w) => w !== waiter)
        waiter.resolve(message)
      } else {
        this.queue.push(message)
      }
    })
  }

  next(predicate) {
    const index = this.queue.findIndex(predicate)
    if (index >= 0) return Promise.resolve(this.queue.splice(index, 1)[0])
    return new Promise((resolve) => this.waiters.push({ predicate, resolve }))
  }

  nextOfType(type) {
    return this.next((m) => m.type === type)
  }

  nextBinary() {
    return this.next((m) => m.binary !== undefined)
  }

  send(message) {
    this.ws.send(typeof message === 'string' ? message : JSON.stringify(message))
  }

  sendBinary(bytes) {
    this.ws.send(bytes, { binary: true })
  }

  close() {
    this.ws.terminate()
    return this.closed
  }
}

const parseText = (text) => {
  try {
    return JSON.parse(text)
  } catch {
    return { text }
  }
}

// The client's reading of the update stream, written here apart from the service's writer.
export const decodeStream = (bytes) => {
  const envelopes = []
  let offset = 0
  while (offset < bytes.length) {
    if (bytes.length - offset < 4) throw new Error('truncated frame length')
    const length = bytes.readUInt32BE(offset)
    if (bytes.length - offset - 4 < length) throw new Error('truncated frame body')
    const body = bytes.subarray(offset + 4, offset + 4 + length)
    offset += 4 + length
    if (body.length <= 20 || body[0] !== 1) throw new Error('invalid update envelope version/length')
    const n = body.readUInt32BE(13)
    const m = body.readUInt32BE(17)
    if (length !== 21 + n + m) throw new Error('update envelope length mismatch')
    envelopes.push({
      seq: Number(body.readBigUInt64BE(1)),
      word: body.readUInt32BE(9),
      clientEventId: body.subarray(21, 21 + n).toString('utf8'),
      update: new Uint8Array(body.subarray(21 + n)),
    })
  }
  return envelopes
}

// A commit message as the client builds it; with an update it carries the document envelope.
export const commitMessage = ({ id = crypto.randomUUID(), sessionId, update = null, generation = 1, schema = 2, writer = 1, observed = 0 }) => ({
  type: 'commit',
  event_type: 'world_commit',
  payload: { actions: [{ forward: [], inverse: [] }], client_event_id: id },
  client_event_id: id,
  session_id: sessionId,
  yrs: update === null ? null : {
    encoding: 'yrs-v1',
    protocol_version: 1,
    schema_version: schema,
    base_generation: generation,
    observed_seq: observed,
    writer_client_id: writer,
    update_b64: Buffer.from(update).toString('base64'),
  },
})

// The binary commit frame: [u32 big-endian JSON length][JSON with an empty "update_b64"][update].
export const commitFrame = (message) => {
  const update = Buffer.from(message.yrs.update_b64, 'base64')
  const text = Buffer.from(JSON.stringify({ ...message, yrs: { ...message.yrs, update_b64: '' } }))
  const length = Buffer.alloc(4)
  length.writeUInt32BE(text.length)
  return Buffer.concat([length, text, update])
}

// The update that `change` makes to `doc`.
export const updateOf = (doc, change) => {
  const before = Y.encodeStateVector(doc)
  doc.transact(() => change(doc))
  return Y.encodeStateAsUpdate(doc, before)
}
