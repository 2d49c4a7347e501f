// The home screen's calls: project and board lists, board creation and import, projects with
// their statuses and tags, the user's preferences and account, and support reports.
import { boardJson, readBackup } from './boards.mjs'
import { hashPassword, passwordMatches, userJson } from './auth.mjs'
import { seedDocument } from './document.mjs'
import { fail, integerQuery, json, noContent, oneOf, requireObject, stringField } from './http.mjs'
import { newId } from './store.mjs'
import { PREVIEW_PREFIX } from './uploads.mjs'

export const LIST_SHAPES = ['array', 'object']

const projectJson = (project, userId) => ({
  id: project.id,
  name: project.name,
  owner_id: project.owner_id,
  created_at: project.created_at,
  is_favorite: project.favorite_by.includes(userId),
})

// A string list of at most 100 entries of at most 64 characters (colour preferences).
const stringList = (body, key) => {
  const list = body[key]
  if (!Array.isArray(list) || list.length > 100 || !list.every((item) => typeof item === 'string' && item.length <= 64)) {
    fail(400, `"${key}" must be a list of at most 100 strings of at most 64 characters`)
  }
  return list
}

// Project statuses and tags: the path segment names the list.
const DICTIONARIES = ['statuses', 'tags']

export const register = (router, service) => {
  const { store } = service

  // Lists go out as a bare array or under a named member, as the list shape setting says.
  const list = (name, items) => json(service.settings.listShape === 'object' ? { [name]: items } : items)

  const ownProject = (ctx) => {
    const project = store.project(ctx.params.id) ?? fail(404, 'no such project')
    if (project.owner_id !== ctx.user.id) fail(403, 'only the project owner may change it')
    return project
  }

  const visibleProject = (user, id) => store.projectsOf(user.id).find((project) => project.id === id) ?? fail(404, 'no such project')

  router.add('GET', '/projects', (ctx) => list('projects', store.projectsOf(ctx.user.id).map((p) => projectJson(p, ctx.user.id))))

  // The list carries each board's preview address, signed like a presigned file.
  const listed = (b, userId) => ({ ...boardJson(store, b, userId), preview_url: service.signedFileUrl(`${PREVIEW_PREFIX}${b.id}.png`) })
  router.add('GET', '/boards/all', (ctx) => list('boards', store.boardsOf(ctx.user.id).map((b) => listed(b, ctx.user.id))))

  router.add('POST', '/boards', async (ctx) => {
    const body = requireObject(await ctx.json())
    const project = visibleProject(ctx.user, stringField(body, 'project_id'))
    const title = stringField(body, 'title', { nonEmpty: true, max: 200 })
    const visibility = oneOf(body, 'visibility', ['private', 'public'])
    const state = store.createBoard(
      { id: newId(), project_id: project.id, title, owner_id: ctx.user.id, visibility, link_access: visibility === 'public' ? 'viewer' : 'none' },
      seedDocument([]))
    return json(boardJson(store, state.record, ctx.user.id), 201)
  })

  router.add('POST', '/boards/import', async (ctx) => {
    const { fields, files } = await ctx.multipart({ fileLimit: service.settings.uploadLimit })
    const project = visibleProject(ctx.user, fields.project_id ?? fail(400, 'missing field "project_id"'))
    const file = files.find((part) => part.name === 'file') ?? fail(400, 'missing file part "file"')
    const backup = readBackup(file.bytes)
    const title = backup.title ?? (file.filename.replace(/\.[^.]*$/, '') || 'Импортированная доска')
    const state = store.createBoard(
      { id: newId(), project_id: project.id, title, owner_id: ctx.user.id, grid_type: backup.grid_type, background_color: backup.background_color },
      backup.doc)
    return json(boardJson(store, state.record, ctx.user.id), 201)
  })

  router.add('POST', '/projects', async (ctx) => {
    const body = requireObject(await ctx.json())
    const project = {
      id: newId(),
      name: stringField(body, 'name', { nonEmpty: true, max: 200 }),
      owner_id: ctx.user.id,
      created_at: new Date().toISOString(),
      favorite_by: [],
      statuses: [],
      tags: [],
    }
    store.db.projects[project.id] = project
    store.save()
    return json(projectJson(project, ctx.user.id), 201)
  })

  router.add('PATCH', '/projects/:id', async (ctx) => {
    const project = ownProject(ctx)
    project.name = stringField(requireObject(await ctx.json()), 'name', { nonEmpty: true, max: 200 })
    store.save()
    return json(projectJson(project, ctx.user.id))
  })

  // Deleting a project deletes its boards.
  router.add('DELETE', '/projects/:id', (ctx) => {
    const project = ownProject(ctx)
    for (const board of Object.values(store.db.boards).filter((b) => b.project_id === project.id)) {
      service.realtime.closeBoard(board.id)
      store.deleteBoard(board.id)
    }
    delete store.db.projects[project.id]
    store.save()
    return noContent()
  })

  router.add('POST', '/projects/:id/favorite', (ctx) => {
    const project = visibleProject(ctx.user, ctx.params.id)
    return json({ is_favorite: store.toggleFavorite(project, ctx.user.id) })
  })

  for (const dictionary of DICTIONARIES) {
    const rowOf = (project, ctx) => project[dictionary].find((row) => row.id === ctx.params.row) ?? fail(404, 'no such row')
    const readRow = (body, row) => {
      if (body.label !== undefined) row.label = stringField(body, 'label', { nonEmpty: true, max: 100 })
      if (body.color !== undefined) row.color = stringField(body, 'color', { nonEmpty: true, max: 32 })
      return row
    }
    router.add('GET', `/projects/:id/${dictionary}`, (ctx) => json(visibleProject(ctx.user, ctx.params.id)[dictionary]))
    router.add('POST', `/projects/:id/${dictionary}`, async (ctx) => {
      const project = ownProject(ctx)
      const body = requireObject(await ctx.json())
      stringField(body, 'label', { nonEmpty: true, max: 100 })
      const row = readRow(body, { id: newId(), label: '', color: '#64748B' })
      project[dictionary].push(row)
      store.save()
      return json(row, 201)
    })
    router.add('PATCH', `/projects/:id/${dictionary}/:row`, async (ctx) => {
      const project = ownProject(ctx)
      const row = readRow(requireObject(await ctx.json()), rowOf(project, ctx))
      store.save()
      return json(row)
    })
    router.add('DELETE', `/projects/:id/${dictionary}/:row`, (ctx) => {
      const project = ownProject(ctx)
      const row = rowOf(project, ctx)
      project[dictionary] = project[dictionary].filter((r) => r !== row)
      store.save()
      return noContent()
    })
  }

  router.add('GET', '/users/current/preferences', (ctx) => json(ctx.user.preferences))

  router.add('PATCH', '/users/current/preferences', async (ctx) => {
    const body = requireObject(await ctx.json())
    for (const key of ['recent', 'custom']) {
      if (body[key] !== undefined) ctx.user.preferences[key] = stringList(body, key)
    }
    store.save()
    return json(ctx.user.preferences)
  })

  router.add('PATCH', '/users/:id', async (ctx) => {
    if (ctx.params.id !== ctx.user.id) fail(403, 'only the user may change their profile')
    const body = requireObject(await ctx.json())
    const username = body.username === undefined ? undefined : stringField(body, 'username', { nonEmpty: true, max: 100 })
    const firstName = stringField(body, 'first_name', { optional: true, max: 100 })
    const lastName = stringField(body, 'last_name', { optional: true, max: 100 })
    if (username !== undefined) ctx.user.username = username
    if (firstName !== undefined) ctx.user.first_name = firstName
    if (lastName !== undefined) ctx.user.last_name = lastName
    store.save()
    return json(userJson(ctx.user, service.publicFileUrl))
  })

  router.add('POST', '/users/current/change-password', async (ctx) => {
    const body = requireObject(await ctx.json())
    const current = stringField(body, 'current_password')
    const next = stringField(body, 'new_password', { max: 1000 })
    if (next.length < 8) fail(400, 'the new password needs at least 8 characters')
    if (!passwordMatches(ctx.user.password, current)) fail(403, 'the current password is not correct')
    ctx.user.password = hashPassword(next)
    store.save()
    return noContent()
  })

  router.add('GET', '/users/search', (ctx) => {
    const text = (ctx.query.get('q') ?? '').trim().toLowerCase()
    if (text === '' || text.length > 200) fail(400, 'query "q" must hold 1 to 200 characters')
    const limit = integerQuery(ctx.query, 'limit', { fallback: 10, min: 1, max: 50 })
    const found = Object.values(store.db.users)
      .filter((user) => user.username.toLowerCase().includes(text) || user.email.toLowerCase().includes(text))
      .slice(0, limit)
      .map((user) => ({ id: user.id, username: user.username, email: user.email }))
    return json(found)
  })

  // A report is recorded with its text fields and the names and sizes of its attachments.
  router.add('POST', '/support/reports', async (ctx) => {
    const { fields, files } = await ctx.multipart({ fileLimit: service.settings.uploadLimit, maxFiles: 5 })
    for (const name of ['what_did_you_do', 'expected', 'actual', 'context_json']) {
      if (typeof fields[name] !== 'string') fail(400, `missing field "${name}"`)
    }
    let context = null
    try {
      context = JSON.parse(fields.context_json)
    } catch {}
    requireObject(context, '"context_json"')
    const report = {
      id: newId(),
      user_id: ctx.user.id,
      created_at: new Date().toISOString(),
      fields,
      attachments: files.map((file) => ({ name: file.name, filename: file.filename, content_type: file.contentType, size: file.bytes.length })),
    }
    store.db.support_reports.push(report)
    store.save()
    return json({ id: report.id }, 201)
  })
}
