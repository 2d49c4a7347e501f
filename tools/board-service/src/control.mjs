// The control API under /_control/ (no token: the service listens on the loopback address
// only) and what it drives: the request log, injected faults and delays, the service's
// switches, and faults on a board's realtime connections and logs.
import * as Y from 'yjs'

import { TOKEN_DELIVERIES } from './auth.mjs'
import { writeEntity } from './document.mjs'
import { LIST_SHAPES } from './home.mjs'
import { Router, fail, integerField, json, noContent, oneOf, requireObject, stringField } from './http.mjs'

export const CONTROL_PREFIX = '/_control/'

// Generated elements take ids above every seeded one: generation 4096, index 0 and up.
const GENERATED_ID_BASE = 4096 * 2 ** 32

// The record of a new shape as the shape tool commits it: a rectangle 100 by 60 with an
// empty line of text, placed at its centre.
const generatedShape = (i) => ({
  type: 'shape',
  shape: 'rect',
  position: [(i % 100) * 120, Math.floor(i / 100) * 80],
  size: [100, 60],
  fill: null,
  stroke: { color: '#000000', style: 'solid', width: 2 },
  blocks: [{ type: 'paragraph', spans: [{ text: '' }] }],
  alignment: 'center',
  verticalAlign: 'middle',
  fontId: 'roboto',
  fontSize: 24,
  padding: 0,
  textColor: '#191919',
  zIndex: i,
})

// A board as users fill one, for timing real boards: the same rectangles with fills from a
// palette of 8, every tenth holding one line of 16 px text, and three straight connectors a row
// (3 %), each bound from a rectangle's right edge to its neighbour's left edge.
const PALETTE = ['#FFD966', '#F4B183', '#A9D18E', '#9DC3E6', '#C9A0DC', '#FF9999', '#B4C7E7', '#D9D9D9']
const CONNECTOR_COLUMNS = [0, 33, 66]

const labelledShape = (i) => ({
  ...generatedShape(i),
  fill: PALETTE[i % PALETTE.length],
  ...(i % 10 === 0 ? { blocks: [{ type: 'paragraph', spans: [{ text: `Task ${i}` }] }], fontSize: 16 } : {}),
})

// The connectors of a labelled board of `count` shapes whose first id is `first`: each as
// the line tool commits it, its ends on the two edges.
const boundConnectors = (count, first) => {
  const connectors = []
  for (let i = 0; i + 1 < count; i++) {
    if (!CONNECTOR_COLUMNS.includes(i % 100)) continue
    const [x, y] = generatedShape(i).position
    connectors.push([
      { type: 'line', startX: x + 50, startY: y, endX: x + 70, endY: y, color: '#1E88E5', thickness: 2 },
      {
        type: 'line.binding',
        start: { target: first + i, side: 'right', anchor: 'autoCenter' },
        end: { target: first + i + 1, side: 'left', anchor: 'autoCenter' },
      },
    ])
  }
  return connectors
}

const LOG_LIMIT = 10_000
const LOGGED_BODY_LIMIT = 64 << 10

// Request bodies are logged with every password member blanked out.
const redacted = (value) => {
  if (Array.isArray(value)) return value.map(redacted)
  if (value === null || typeof value !== 'object') return value
  return Object.fromEntries(Object.entries(value).map(([key, v]) => [key, /password/i.test(key) ? '<redacted>' : redacted(v)]))
}

const cookieNames = (header) =>
  header === undefined ? [] : header.split(';').map((piece) => piece.trim().split('=')[0]).filter((name) => name !== '')

export class RequestLog {
  constructor() {
    this.entries = []
    this.nextId = 1
  }

  // A new entry for the request; the server fills in its status, user and body as it goes.
  begin(req, url) {
    const entry = {
      id: this.nextId++,
      method: req.method,
      path: url.pathname,
      query: Object.fromEntries(url.searchParams),
      authorization: req.headers.authorization !== undefined,
      if_none_match: req.headers['if-none-match'] ?? null,
      content_type: req.headers['content-type'] ?? null,
      // Names only: the values are the client's secrets.
      cookies: cookieNames(req.headers.cookie),
      user_id: null,
      status: null,
    }
    this.entries.push(entry)
    if (this.entries.length > LOG_LIMIT) this.entries.splice(0, this.entries.length - LOG_LIMIT)
    return entry
  }

  recordBody(entry, value) {
    if (value !== undefined && JSON.stringify(value).length <= LOGGED_BODY_LIMIT) entry.body = redacted(value)
  }
}

// Faults and delays for requests by method (any when absent) and exact path, each for a
// number of requests.
export class Faults {
  constructor() {
    this.rules = []
  }

  add(rule) {
    this.rules.push(rule)
  }

  clear() {
    this.rules = []
  }

  // What applies to this request: {delayMs, status, body, rawBody, contentType, headers}, each
  // rule used up once; rules for the same path apply in the order they were added.
  take(method, path) {
    const result = {}
    for (const kind of ['delay', 'fail']) {
      const rule = this.rules.find((r) => r.kind === kind && r.path === path && (r.method === null || r.method === method))
      if (!rule) continue
      if (kind === 'delay') result.delayMs = rule.ms
      else Object.assign(result, { status: rule.status, body: rule.body, rawBody: rule.rawBody, contentType: rule.contentType, headers: rule.headers })
      rule.times -= 1
      if (rule.times === 0) this.rules = this.rules.filter((r) => r !== rule)
    }
    return result
  }
}

const ruleTarget = (body) => ({
  method: body.method === undefined ? null : oneOf(body, 'method', ['GET', 'POST', 'PATCH', 'PUT', 'DELETE']),
  path: stringField(body, 'path', { nonEmpty: true }),
  times: body.times === undefined ? 1 : integerField(body, 'times', { min: 1, max: 1_000_000 }),
})

export const controlRouter = (service) => {
  const { store, realtime, log, faults, settings } = service
  const router = new Router()
  const add = (method, path, handler) => router.add(method, `/_control${path}`, handler, { auth: false })

  const optionalSession = (body) => (body?.session_id === undefined ? null : stringField(body, 'session_id'))
  const board = (ctx) => store.board(ctx.params.id) ?? fail(404, 'no such board')

  add('GET', '/requests', (ctx) => {
    const method = ctx.query.get('method')
    const path = ctx.query.get('path')
    return json(log.entries.filter((e) => (method === null || e.method === method) && (path === null || e.path === path)))
  })

  add('DELETE', '/requests', () => {
    log.entries = []
    return noContent()
  })

  // Answers the path with the status (and body, {"error": "injected fault"} when none) `times` times.
  // "raw_body" answers exactly that text instead (with "content_type", text/plain when absent),
  // "raw_body_b64" exactly those bytes, and
  // "headers" ([[name, value], ...], a name may repeat) adds headers in that order.
  add('POST', '/faults', async (ctx) => {
    const body = requireObject(await ctx.json())
    const headers = body.headers ?? []
    if (!Array.isArray(headers) || !headers.every((h) => Array.isArray(h) && h.length === 2 && h.every((v) => typeof v === 'string'))) {
      fail(400, '"headers" must be a list of [name, value] pairs of strings')
    }
    faults.add({
      kind: 'fail',
      ...ruleTarget(body),
      status: integerField(body, 'status', { min: 200, max: 599 }),
      body: body.body ?? null,
      rawBody:
        body.raw_body_b64 !== undefined
          ? Buffer.from(stringField(body, 'raw_body_b64', { max: 64 << 20 }), 'base64')
          : body.raw_body === undefined
            ? null
            : stringField(body, 'raw_body', { max: 64 << 20 }),
      contentType: body.content_type === undefined ? 'text/plain' : stringField(body, 'content_type'),
      headers,
    })
    return noContent()
  })

  add('POST', '/delays', async (ctx) => {
    const body = requireObject(await ctx.json())
    faults.add({ kind: 'delay', ...ruleTarget(body), ms: integerField(body, 'ms', { min: 1, max: 60_000 }) })
    return noContent()
  })

  add('DELETE', '/faults', () => {
    faults.clear()
    return noContent()
  })

  add('GET', '/settings', () => json(settings))

  add('POST', '/settings', async (ctx) => {
    const body = requireObject(await ctx.json())
    if (body.token_delivery !== undefined) settings.tokenDelivery = oneOf(body, 'token_delivery', TOKEN_DELIVERIES)
    if (body.list_shape !== undefined) settings.listShape = oneOf(body, 'list_shape', LIST_SHAPES)
    if (body.upload_limit !== undefined) settings.uploadLimit = integerField(body, 'upload_limit', { min: 1, max: 1 << 30 })
    if (body.oauth_denied !== undefined) settings.oauthDenied = body.oauth_denied === true
    if (body.oauth_empty_token !== undefined) settings.oauthEmptyToken = body.oauth_empty_token === true
    return json(settings)
  })

  add('GET', '/boards/:id', (ctx) => {
    const record = board(ctx)
    const state = store.boardState(record.id)
    return json({
      id: record.id,
      generation: record.generation,
      base_seq: record.base_seq,
      head: state.head,
      min_event_seq: state.minEventSeq,
      snapshot: state.snapshot && { seq: state.snapshot.seq, etag: state.snapshot.etag },
      connections: realtime.connections(record.id).map((c) => ({ session_id: c.sessionId, user_id: c.user.id, ordinal: c.ordinal })),
    })
  })

  add('POST', '/boards/:id/resync', async (ctx) => json({ connections: realtime.resync(board(ctx).id, optionalSession(await ctx.json())) }))

  add('POST', '/boards/:id/drop', async (ctx) => json({ connections: realtime.drop(board(ctx).id, optionalSession(await ctx.json())) }))

  add('POST', '/boards/:id/malformed', async (ctx) => {
    const body = requireObject((await ctx.json()) ?? {})
    const kind = body.kind === undefined ? 'binary' : oneOf(body, 'kind', ['binary', 'text', 'update'])
    return json({ connections: realtime.sendMalformed(board(ctx).id, kind, optionalSession(body)) })
  })

  add('POST', '/boards/:id/nack-next', async (ctx) => {
    const body = requireObject((await ctx.json()) ?? {})
    if (typeof body.retryable !== 'boolean') fail(400, '"retryable" must be a boolean')
    const reason = body.reason === undefined ? 'refused by the control API' : stringField(body, 'reason')
    if (body.without_id !== undefined && typeof body.without_id !== 'boolean') fail(400, '"without_id" must be a boolean')
    realtime.nackNextCommit(board(ctx).id, body.retryable, reason, body.without_id === true)
    return noContent()
  })

  add('POST', '/boards/:id/lose-next-ack', async (ctx) => {
    realtime.loseNextAck(board(ctx).id)
    return noContent()
  })

  add('POST', '/boards/:id/hold-next-ack', async (ctx) => {
    realtime.holdNextAck(board(ctx).id)
    return noContent()
  })

  add('POST', '/boards/:id/release-acks', async (ctx) => json({ released: realtime.releaseAcks(board(ctx).id) }))

  add('POST', '/boards/:id/send', async (ctx) => {
    const body = requireObject((await ctx.json()) ?? {})
    let data
    if (typeof body.text === 'string') data = body.text
    else if (typeof body.binary_b64 === 'string') data = Buffer.from(body.binary_b64, 'base64')
    else fail(400, '"text" or "binary_b64" must be a string')
    return json({ connections: realtime.sendRaw(board(ctx).id, data, optionalSession(body)) })
  })

  add('POST', '/boards/:id/ping', async (ctx) => {
    const body = requireObject((await ctx.json()) ?? {})
    const payload = body.payload === undefined ? '' : stringField(body, 'payload')
    return json({ pongs: await realtime.ping(board(ctx).id, payload, optionalSession(body)) })
  })

  add('POST', '/boards/:id/close', async (ctx) => {
    const body = requireObject((await ctx.json()) ?? {})
    const code = body.code === undefined ? 1000 : integerField(body, 'code', { min: 1000, max: 4999 })
    return json({ connections: realtime.close(board(ctx).id, code, optionalSession(body)) })
  })

  add('POST', '/boards/:id/stall', async (ctx) => json({ connections: realtime.stall(board(ctx).id, optionalSession(await ctx.json())) }))

  // Collects the events up to "through" (the head when absent).
  add('POST', '/boards/:id/collect-events', async (ctx) => {
    const body = requireObject((await ctx.json()) ?? {})
    const state = store.boardState(board(ctx).id)
    const through = body.through === undefined ? state.head : integerField(body, 'through', { min: 0 })
    return json({ collected_through: state.collectEvents(through), min_event_seq: state.minEventSeq })
  })

  add('POST', '/boards/:id/bump-generation', (ctx) => json({ generation: store.boardState(board(ctx).id).bumpGeneration() }))

  // N shapes in one commit, each the one "shape" record the shape tool writes (its centre in
  // "position"), laid out in rows of 100 and stacked in order, with ids no entity of the
  // document has; then a snapshot when asked. A "record" ({"type", ...}) is added to each, so
  // that a test can place what only the document holds. With "labelled" the shapes are those
  // of a board as users fill one, with its bound connectors after them.
  add('POST', '/boards/:id/generate', async (ctx) => {
    const body = requireObject(await ctx.json())
    const count = integerField(body, 'entities', { min: 0, max: 1_000_000 })
    if (body.labelled !== undefined && typeof body.labelled !== 'boolean') fail(400, '"labelled" must be a boolean')
    const labelled = body.labelled === true
    const extra = body.record === undefined ? null : requireObject(body.record, 'record')
    if (extra !== null) stringField(extra, 'type', { nonEmpty: true })
    const state = store.boardState(board(ctx).id)
    const root = state.doc.getMap('entities')
    let first = GENERATED_ID_BASE
    for (const key of root.keys()) {
      const id = Number(key)
      if (Number.isSafeInteger(id) && id > first) first = id
    }
    first += 1
    // Written into the board's document itself, whose commit then finds the update in it
    // already: a copy would cost as much as the whole board.
    const doc = state.doc
    const before = Y.encodeStateVector(doc)
    doc.transact(() => {
      const entities = doc.getMap('entities')
      for (let i = 0; i < count; i++) {
        const records = [labelled ? labelledShape(i) : generatedShape(i)]
        if (extra !== null) records.push(extra)
        writeEntity(entities, first + i, records)
      }
      if (labelled) boundConnectors(count, first).forEach((records, j) => writeEntity(entities, first + count + j, records))
    })
    const update = Y.encodeStateAsUpdate(doc, before)
    const event = state.commit({ eventType: 'world_commit', payload: { actions: [] }, clientEventId: null, sessionId: null, userId: null, update })
    const snapshot = body.snapshot === true ? state.materialiseSnapshot() : null
    return json({ seq: event.seq, first_id: first, snapshot: snapshot && { seq: snapshot.seq, etag: snapshot.etag } })
  })

  add('POST', '/boards/:id/snapshot', (ctx) => {
    const state = store.boardState(board(ctx).id)
    let snapshot
    try {
      snapshot = state.materialiseSnapshot()
    } catch (error) {
      fail(409, `the document does not read as a snapshot: ${error.message}`)
    }
    return json(snapshot)
  })

  return router
}
