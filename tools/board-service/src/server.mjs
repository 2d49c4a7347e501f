// The service: one HTTP server on 127.0.0.1 for the REST calls, the control API and the
// realtime upgrade. Every request passes through one pipeline: request log, injected delay
// and fault, route, bearer check, handler; every failure answers {"error": message}.
import crypto from 'node:crypto'
import http from 'node:http'
import https from 'node:https'
import { setTimeout as sleep } from 'node:timers/promises'

import * as assets from './assets.mjs'
import * as auth from './auth.mjs'
import * as boards from './boards.mjs'
import { CONTROL_PREFIX, Faults, RequestLog, controlRouter } from './control.mjs'
import * as home from './home.mjs'
import * as oauth from './oauth.mjs'
import { HttpError, Router, readJson } from './http.mjs'
import { Realtime } from './realtime.mjs'
import * as sharing from './sharing.mjs'
import { Store } from './store.mjs'
import * as uploads from './uploads.mjs'

const SEED_FILE = new URL('../seed.json', import.meta.url)

export const DEFAULT_SETTINGS = {
  tokenDelivery: 'body', listShape: 'array', uploadLimit: 50 << 20, oauthDenied: false, oauthEmptyToken: false,
}

const errorReply = (error) => {
  if (error instanceof HttpError) return { status: error.status, json: { error: error.message }, headers: {} }
  console.error(`board-service: ${error.stack ?? error}`)
  return { status: 500, json: { error: 'internal error' }, headers: {} }
}

const faultReply = (fault) =>
  fault.rawBody !== null
    ? { status: fault.status, body: Buffer.from(fault.rawBody), headers: { 'content-type': fault.contentType }, rawHeaders: fault.headers }
    : { status: fault.status, json: fault.body ?? { error: 'injected fault' }, headers: {}, rawHeaders: fault.headers }

// The request's URL; null for a target that does not parse.
const requestUrl = (req) => (URL.canParse(req.url, 'http://127.0.0.1') ? new URL(req.url, 'http://127.0.0.1') : null)

const write = (req, res, reply) => {
  const headers = { ...reply.headers }
  if (reply.rawHeaders) {
    // Repeated names in the order given, which an object of headers cannot hold.
    for (const [name, value] of reply.rawHeaders) res.appendHeader(name, value)
  }
  let body = reply.body
  if (reply.json !== undefined) {
    body = Buffer.from(JSON.stringify(reply.json))
    headers['content-type'] = 'application/json'
  }
  const empty = reply.status === 204 || reply.status === 304 || body === undefined
  if (!empty) headers['content-length'] = body.length
  // A refused body that was not read to its end leaves the connection unusable.
  if (!req.complete) headers.connection = 'close'
  res.writeHead(reply.status, headers)
  res.end(empty ? undefined : body)
}

// Starts the service. `port` 0 picks a free one; the result names the address it listens on.
// `tls` ({cert, key}: PEM texts) serves https and wss instead of http and ws. `assetFolder`
// (the `assets` folder of an asset root, as assets.assetFolder gives it) is served under /assets.
export const startService = async ({ dataDir, port = 0, settings = {}, seedFile = SEED_FILE, tls = null, assetFolder = null }) => {
  const service = {
    assetFolder,
    store: Store.open(dataDir, seedFile),
    settings: { ...DEFAULT_SETTINGS, ...settings },
    secret: crypto.randomBytes(32),
    log: new RequestLog(),
    faults: new Faults(),
  }
  let origin = null
  service.signedFileUrl = uploads.fileSigner(service.secret, () => origin)
  service.publicFileUrl = (key) => service.signedFileUrl(key, uploads.PICTURE_SECONDS)
  service.realtime = new Realtime(service)

  const router = new Router()
  // Fixed paths before the board's: "/boards/all" is not a board.
  for (const routes of [auth, oauth, home, boards, sharing, uploads, assets]) routes.register(router, service)
  const control = controlRouter(service)

  const context = (req, url, params, entry) => ({
    req,
    url,
    query: url.searchParams,
    params,
    entry,
    user: null,
    json: async () => {
      const value = await readJson(req)
      service.log.recordBody(entry, value)
      return value
    },
    multipart: async (options) => {
      const form = await uploads.readMultipart(req, options)
      entry.parts = form.parts
      return form
    },
  })

  const dispatch = async (req, url, entry, routes) => {
    const { route, params, pathKnown } = routes.match(req.method, url.pathname)
    if (!route) throw new HttpError(pathKnown ? 405 : 404, pathKnown ? 'method not allowed' : 'not found')
    const ctx = context(req, url, params, entry)
    if (route.auth) {
      ctx.user = auth.userForRequest(service.store, req.headers)
      if (ctx.user === null) throw new HttpError(401, 'unauthorized')
      entry.user_id = ctx.user.id
    }
    return await route.handler(ctx)
  }

  const handle = async (req, res) => {
    const url = requestUrl(req)
    if (url === null) return write(req, res, { status: 400, json: { error: 'invalid request target' }, headers: {} })
    const isControl = url.pathname.startsWith(CONTROL_PREFIX)
    // Control calls are not logged: the log shows what the client under test sent.
    const entry = isControl ? {} : service.log.begin(req, url)
    let reply
    try {
      const fault = isControl ? {} : service.faults.take(req.method, url.pathname)
      if (fault.delayMs) await sleep(fault.delayMs)
      reply = fault.status ? faultReply(fault) : await dispatch(req, url, entry, isControl ? control : router)
    } catch (error) {
      reply = errorReply(error)
    }
    entry.status = reply.status
    write(req, res, reply)
  }

  const serve = (req, res) => {
    handle(req, res).catch((error) => {
      console.error(`board-service: ${error.stack ?? error}`)
      res.destroy()
    })
  }
  const server = tls ? https.createServer({ cert: tls.cert, key: tls.key }, serve) : http.createServer(serve)
  const upgrade = async (req, socket, head) => {
    socket.on('error', () => socket.destroy())
    const url = requestUrl(req)
    if (url === null) return socket.destroy()
    const entry = service.log.begin(req, url)
    const fault = service.faults.take(req.method, url.pathname)
    if (fault.delayMs) await sleep(fault.delayMs)
    service.realtime.upgrade(req, socket, head, url, entry, fault)
  }
  server.on('upgrade', (req, socket, head) => {
    upgrade(req, socket, head).catch((error) => {
      console.error(`board-service: ${error.stack ?? error}`)
      socket.destroy()
    })
  })
  server.on('clientError', (_error, socket) => socket.destroy())

  await new Promise((resolve, reject) => {
    server.once('error', reject)
    server.listen(port, '127.0.0.1', resolve)
  })
  origin = `${tls ? 'https' : 'http'}://127.0.0.1:${server.address().port}`
  return {
    url: origin,
    close: () =>
      new Promise((resolve) => {
        for (const ws of service.realtime.server.clients) ws.terminate()
        server.closeAllConnections()
        server.close(resolve)
      }),
  }
}
