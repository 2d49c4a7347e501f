// A board's record and management calls, its data (snapshot, events, saved view, document
// base and update stream) and its exports.
import * as Y from 'yjs'

import { PAGE_LIMIT } from './board_state.mjs'
import { documentFromUpdate } from './document.mjs'
import { decodeBase64 } from './frames.mjs'
import { bytes, fail, integerQuery, isObject, json, noContent, oneOf, requireObject, stringField } from './http.mjs'
import { canned } from './uploads.mjs'

const LINK_ACCESS = ['none', 'viewer', 'editor']
const BACKUP_FORMAT = 'varkel-board-backup'

export const boardJson = (store, board, userId) => ({
  id: board.id,
  title: board.title,
  project_id: board.project_id,
  owner_id: board.owner_id,
  owner_username: store.user(board.owner_id)?.username ?? '',
  created_at: board.created_at,
  visibility: board.visibility,
  grid_type: board.grid_type,
  background_color: board.background_color,
  link_access: board.link_access,
  user_role: store.roleOf(board, userId),
  is_favorite: board.favorite_by.includes(userId),
  preview_url: null,
})

// Whether an If-None-Match header names this entity tag (a list, weak tags and "*" included).
const matchesTag = (header, etag) =>
  header !== undefined && header.split(',').map((tag) => tag.trim().replace(/^W\//, '')).some((tag) => tag === '*' || tag === etag)

const IMAGE_EXPORTS = {
  png: ['board.png', 'image/png'],
  jpeg: ['board.jpg', 'image/jpeg'],
  svg: ['board.svg', 'image/svg+xml'],
  pdf: ['board.pdf', 'application/pdf'],
}

export const register = (router, service) => {
  const { store } = service

  router.add('GET', '/boards/:id', (ctx) => {
    const { board } = store.boardFor(ctx.user.id, ctx.params.id, 'viewer')
    return json(boardJson(store, board, ctx.user.id))
  })

  // The title needs an editor; the link access, the owner.
  router.add('PATCH', '/boards/:id', async (ctx) => {
    const body = requireObject(await ctx.json())
    if (body.title === undefined && body.link_access === undefined) fail(400, 'nothing to change: give "title" or "link_access"')
    const { board } = store.boardFor(ctx.user.id, ctx.params.id, body.link_access === undefined ? 'editor' : 'owner')
    if (body.title !== undefined) board.title = stringField(body, 'title', { nonEmpty: true, max: 200 })
    if (body.link_access !== undefined) board.link_access = oneOf(body, 'link_access', LINK_ACCESS)
    store.save()
    return json(boardJson(store, board, ctx.user.id))
  })

  router.add('DELETE', '/boards/:id', (ctx) => {
    const { board } = store.boardFor(ctx.user.id, ctx.params.id, 'owner')
    service.realtime.closeBoard(board.id)
    store.deleteBoard(board.id)
    return noContent()
  })

  // A favourite mark per user: each call turns it over.
  router.add('POST', '/boards/:id/favorite', (ctx) => {
    const { board } = store.boardFor(ctx.user.id, ctx.params.id, 'viewer')
    return json({ is_favorite: store.toggleFavorite(board, ctx.user.id) })
  })

  router.add('GET', '/boards/:id/snapshots/latest', (ctx) => {
    const { board } = store.boardFor(ctx.user.id, ctx.params.id, 'viewer')
    const snapshot = store.boardState(board.id).snapshot ?? fail(404, 'the board has no snapshot yet')
    if (matchesTag(ctx.req.headers['if-none-match'], snapshot.etag)) return { status: 304, headers: { etag: snapshot.etag } }
    return json({ seq: snapshot.seq, state: snapshot.state }, 200, { etag: snapshot.etag })
  })

  // Events after `since` (exclusive), oldest first; x-min-event-seq names the oldest event still held.
  router.add('GET', '/boards/:id/events', (ctx) => {
    const { board } = store.boardFor(ctx.user.id, ctx.params.id, 'viewer')
    const since = integerQuery(ctx.query, 'since', { fallback: 0, min: 0 })
    const limit = integerQuery(ctx.query, 'limit', { fallback: PAGE_LIMIT, min: 1, max: PAGE_LIMIT })
    const state = store.boardState(board.id)
    return json(state.eventsPage(since, limit), 200, { 'x-min-event-seq': String(state.minEventSeq) })
  })

  router.add('GET', '/boards/:id/view', (ctx) => {
    const { board } = store.boardFor(ctx.user.id, ctx.params.id, 'viewer')
    if (!Object.hasOwn(board.views, ctx.user.id)) fail(404, 'no saved view')
    return json(board.views[ctx.user.id])
  })

  router.add('POST', '/boards/:id/view', async (ctx) => {
    const { board } = store.boardFor(ctx.user.id, ctx.params.id, 'viewer')
    const body = requireObject(await ctx.json())
    for (const key of ['x', 'y', 'zoom']) {
      if (typeof body[key] !== 'number' || !Number.isFinite(body[key])) fail(400, `"${key}" must be a finite number`)
    }
    board.views[ctx.user.id] = { x: body.x, y: body.y, zoom: body.zoom }
    store.save()
    return noContent()
  })

  router.add('GET', '/boards/:id/yrs/base', (ctx) => {
    const { board } = store.boardFor(ctx.user.id, ctx.params.id, 'viewer')
    const state = store.boardState(board.id)
    return bytes(Buffer.from(state.baseBytes), 'application/octet-stream', 200, {
      'x-base-seq': String(board.base_seq),
      'x-base-generation': String(board.generation),
      'x-client-yupdate-v1': 'true',
      'x-yrs-authority-v1': 'true',
    })
  })

  // Update stream frames after `since_seq` (exclusive); 410 when the client's generation is
  // not the board's, so that it loads the board again.
  router.add('GET', '/boards/:id/yrs/updates', (ctx) => {
    const { board } = store.boardFor(ctx.user.id, ctx.params.id, 'viewer')
    const since = integerQuery(ctx.query, 'since_seq', { min: 0 })
    const generation = integerQuery(ctx.query, 'base_generation', { min: 0 })
    const limit = integerQuery(ctx.query, 'limit', { fallback: PAGE_LIMIT, min: 1, max: PAGE_LIMIT })
    const page = store.boardState(board.id).updatesPage(since, generation, limit) ?? fail(410, 'REBOOTSTRAP_REQUIRED')
    return bytes(page.frames, 'application/octet-stream', 200, {
      'x-next-event-seq': String(page.next),
      'x-has-more': String(page.hasMore),
    })
  })

  router.add('GET', '/boards/:id/export', (ctx) => {
    const { board } = store.boardFor(ctx.user.id, ctx.params.id, 'viewer')
    const backup = {
      format: BACKUP_FORMAT,
      version: 1,
      title: board.title,
      grid_type: board.grid_type,
      background_color: board.background_color,
      document: Buffer.from(Y.encodeStateAsUpdate(store.boardState(board.id).doc)).toString('base64'),
    }
    return bytes(Buffer.from(JSON.stringify(backup)), 'application/octet-stream', 200, {
      'content-disposition': `attachment; filename*=UTF-8''${encodeURIComponent(board.title)}.varkel`,
    })
  })

  // The service renders nothing: every export of a format is the same canned picture.
  router.add('GET', '/boards/:id/export/image', (ctx) => {
    store.boardFor(ctx.user.id, ctx.params.id, 'viewer')
    const format = ctx.query.get('format')
    if (!Object.hasOwn(IMAGE_EXPORTS, format ?? '')) fail(400, 'query "format" must be png, jpeg, svg or pdf')
    if (ctx.query.has('max_px')) integerQuery(ctx.query, 'max_px', { min: 1, max: 65536 })
    const [file, contentType] = IMAGE_EXPORTS[format]
    return bytes(canned(file), contentType)
  })
}

// A backup made by the export, read back: its settings and its document.
export const readBackup = (buffer) => {
  let backup
  try {
    backup = JSON.parse(buffer.toString('utf8'))
  } catch {
    fail(400, 'the file is not a board backup')
  }
  if (!isObject(backup) || backup.format !== BACKUP_FORMAT || backup.version !== 1) fail(400, 'the file is not a board backup')
  const update = decodeBase64(backup.document) ?? fail(400, 'the backup\'s document is not base64')
  let doc
  try {
    doc = documentFromUpdate(update)
  } catch (error) {
    fail(400, `the backup's document does not apply: ${error.message}`)
  }
  const text = (key, fallback) => (typeof backup[key] === 'string' && backup[key] !== '' ? backup[key].slice(0, 200) : fallback)
  return { title: text('title', null), grid_type: text('grid_type', 'lines'), background_color: text('background_color', '#f5f5f5'), doc }
}
