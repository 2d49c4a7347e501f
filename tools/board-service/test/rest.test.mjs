// The REST calls as the desktop client makes them: sign-in, home lists, board data, files.
import assert from 'node:assert/strict'
import { after, before, describe, test } from 'node:test'

import { ANNA, BORIS, CHEN, commitMessage, startService } from '../testing/harness.mjs'

const UPLOAD_LIMIT = 64 * 1024

describe('REST smoke run', { timeout: 60_000 }, () => {
  let service
  let token
  before(async () => {
    service = await startService(['--upload-limit', String(UPLOAD_LIMIT)])
    token = await service.login(ANNA)
  })
  after(() => service.stop())

  test('sign-in gives a token that /me accepts; unknown tokens and bad passwords are refused', async () => {
    const me = await service.request('GET', '/me', { token })
    assert.equal(me.status, 200)
    assert.deepEqual(me.json, { id: 'u-anna', username: 'anna', email: 'anna@example.test', first_name: 'Anna', last_name: 'Lind', profile_picture_url: null })
    assert.equal((await service.request('GET', '/me', { token: 'not-a-token' })).status, 401)
    assert.equal((await service.request('GET', '/me')).status, 401)
    const wrong = await service.request('POST', '/login', { json: { email: ANNA.email, password: 'nope' } })
    assert.equal(wrong.status, 401)
    assert.equal(typeof wrong.json.error, 'string')
    const settings = await service.request('GET', '/server-settings/public')
    assert.equal(settings.status, 200)
    assert.equal(settings.json.google_login_enabled, false)
  })

  test('the token delivery switch puts the token in the body, the header or a cookie alone', async () => {
    const login = () => service.request('POST', '/login', { json: { email: BORIS.email, password: BORIS.password } })
    const cases = [
      ['header', (a) => /^Bearer (\S+)$/.exec(a.headers.get('authorization'))?.[1]],
      ['cookie', (a) => /^auth_token=([^;]+);/.exec(a.headers.get('set-cookie'))?.[1]],
      ['body', (a) => a.json.access_token],
    ]
    for (const [delivery, tokenOf] of cases) {
      await service.control('POST', '/settings', { token_delivery: delivery })
      const answer = await login()
      assert.equal(answer.status, 200)
      const found = tokenOf(answer)
      assert.equal((await service.request('GET', '/me', { token: found })).json.id, 'u-boris', delivery)
      assert.equal(answer.json.access_token === undefined, delivery !== 'body', delivery)
      assert.equal(answer.headers.get('authorization') === null, delivery !== 'header', delivery)
      assert.equal(answer.headers.get('set-cookie') === null, delivery !== 'cookie', delivery)
    }
  })

  test('projects and boards list in both answer shapes', async () => {
    const lists = {}
    for (const shape of ['array', 'object']) {
      await service.control('POST', '/settings', { list_shape: shape })
      const projects = await service.request('GET', '/projects', { token })
      const boards = await service.request('GET', '/boards/all', { token })
      lists[shape] = { projects: projects.json, boards: boards.json }
    }
    // A preview's signature carries the second it was made: two lists a second apart differ there alone.
    const unsigned = (list) => list.map((b) => ({ ...b, preview_url: new URL(b.preview_url).pathname }))
    lists.array.boards = unsigned(lists.array.boards)
    lists.object.boards.boards = unsigned(lists.object.boards.boards)
    await service.control('POST', '/settings', { list_shape: 'array' })
    assert.deepEqual(lists.object, { projects: { projects: lists.array.projects }, boards: { boards: lists.array.boards } })
    assert.deepEqual(lists.array.projects.map((p) => p.id), ['p-studio'])
    assert.deepEqual(lists.array.boards.map((b) => [b.id, b.title, b.owner_username]), [['b-roadmap', 'Roadmap', 'anna'], ['b-sketches', 'Sketches', 'anna']])
    const chenBoards = await service.request('GET', '/boards/all', { token: await service.login(CHEN) })
    assert.deepEqual(chenBoards.json.map((b) => [b.id, b.user_role]), [['b-roadmap', 'viewer']])
  })

  test('a board record, its snapshot with ETag, 304 and 404', async () => {
    const record = await service.request('GET', '/boards/b-roadmap', { token })
    assert.equal(record.status, 200)
    assert.equal(record.json.title, 'Roadmap')
    assert.equal(record.json.user_role, 'owner')
    assert.equal(record.json.grid_type, 'lines')

    const snapshot = await service.request('GET', '/boards/b-roadmap/snapshots/latest', { token })
    assert.equal(snapshot.status, 200)
    const etag = snapshot.headers.get('etag')
    assert.match(etag, /^"[^"]+"$/)
    assert.equal(snapshot.json.seq, 0)
    assert.deepEqual(snapshot.json.state.entities.map((e) => e.id), [4294967297, 4294967298, 4294967299])
    assert.deepEqual(snapshot.json.state.entities[0].components.map((c) => c.type), ['entity_type', 'shape'])

    const same = await service.request('GET', '/boards/b-roadmap/snapshots/latest', { token, headers: { 'if-none-match': etag } })
    assert.equal(same.status, 304)
    assert.equal(same.body.length, 0)
    const other = await service.request('GET', '/boards/b-roadmap/snapshots/latest', { token, headers: { 'if-none-match': '"stale"' } })
    assert.equal(other.status, 200)
    const none = await service.request('GET', '/boards/b-sketches/snapshots/latest', { token })
    assert.equal(none.status, 404)

    const logged = await service.control('GET', '/requests?path=/boards/b-roadmap/snapshots/latest')
    assert.deepEqual(logged.map((e) => [e.status, e.if_none_match, e.authorization, e.user_id]),
      [[200, null, true, 'u-anna'], [304, etag, true, 'u-anna'], [200, '"stale"', true, 'u-anna']])
  })

  test('4,500 events page in three pages of at most 2000, each after an exclusive since', async () => {
    const client = await service.connect('b-sketches', token, { canonical: false })
    for (let i = 0; i < 4500; i++) client.send(commitMessage({ sessionId: client.sessionId }))
    await client.next((m) => m.type === 'ack' && m.seq === 4500)
    await client.close()

    const pages = []
    let since = 0
    for (;;) {
      const page = await service.request('GET', `/boards/b-sketches/events?since=${since}&limit=2000`, { token })
      assert.equal(page.status, 200)
      assert.equal(page.headers.get('x-min-event-seq'), '1')
      pages.push(page.json)
      if (page.json.length < 2000) break
      since = page.json.at(-1).seq
    }
    assert.deepEqual(pages.map((p) => p.length), [2000, 2000, 500])
    assert.deepEqual(pages.flat().map((e) => e.seq), Array.from({ length: 4500 }, (_, i) => i + 1))
    assert.deepEqual(Object.keys(pages[0][0]).sort(), ['client_event_id', 'created_at', 'event_type', 'payload', 'seq', 'session_id', 'type', 'user_id'])
    const tooMany = await service.request('GET', '/boards/b-sketches/events?since=0&limit=2001', { token })
    assert.equal(tooMany.status, 400)
  })

  test('an uploaded image is recorded, presigned by key and downloaded; above the cap it is 413', async () => {
    const image = Buffer.alloc(4096, 7)
    const form = new FormData()
    form.append('image', new Blob([image], { type: 'image/png' }), 'Plan photo.png')
    const uploaded = await service.request('POST', '/boards/b-roadmap/images', { token, body: form })
    assert.equal(uploaded.status, 200)
    assert.equal(uploaded.json.url, uploaded.json.presigned_url)
    assert.match(uploaded.json.object_key, /^b-roadmap\/images\/[0-9a-f-]{36}\.png$/)
    const [entry] = await service.control('GET', '/requests?path=/boards/b-roadmap/images')
    assert.deepEqual(entry.parts, [{ name: 'image', filename: 'Plan photo.png', content_type: 'image/png', size: 4096 }])

    const presigned = await service.request('GET', `/boards/b-roadmap/files/presign?key=${encodeURIComponent(uploaded.json.object_key)}`, { token })
    assert.equal(presigned.status, 200)
    const download = await fetch(presigned.json.url)
    assert.equal(download.status, 200)
    assert.equal(download.headers.get('content-type'), 'image/png')
    assert.deepEqual(Buffer.from(await download.arrayBuffer()), image)

    const tampered = await fetch(presigned.json.url.replace(/signature=(.)/, (_, c) => `signature=${c === '0' ? '1' : '0'}`))
    assert.equal(tampered.status, 403)
    const unknownKey = await service.request('GET', '/boards/b-roadmap/files/presign?key=b-roadmap%2Fimages%2Fnone.png', { token })
    assert.equal(unknownKey.status, 404)

    const big = new FormData()
    big.append('image', new Blob([Buffer.alloc(UPLOAD_LIMIT + 1)], { type: 'image/png' }), 'big.png')
    const refused = await service.request('POST', '/boards/b-roadmap/images', { token, body: big })
    assert.equal(refused.status, 413)
    assert.equal(typeof refused.json.error, 'string')
  })

  test('every upload kind takes its own part; a PDF answers with canned SVG pages', async () => {
    const upload = (segment, part, bytes, type, name) => {
      const form = new FormData()
      form.append(part, new Blob([bytes], { type }), name)
      return service.request('POST', `/boards/b-roadmap/${segment}`, { token, body: form })
    }
    for (const [segment, part, type] of [['audio', 'audio', 'audio/mpeg'], ['video', 'video', 'video/mp4'], ['files', 'file', 'application/octet-stream']]) {
      const answer = await upload(segment, part, Buffer.from('bytes'), type, `x.${part}`)
      assert.equal(answer.status, 200, segment)
      assert.equal(answer.json.content_type, type)
      const misnamed = await upload(segment, 'wrong', Buffer.from('bytes'), type, 'x')
      assert.equal(misnamed.status, 400, segment)
    }
    const pdf = Buffer.from('%PDF-1.4\n1 0 obj << /Type /Pages /Count 2 >> endobj\n2 0 obj << /Type /Page >> endobj\n3 0 obj << /Type/Page >> endobj\n')
    const answer = await upload('pdf', 'pdf', pdf, 'application/pdf', 'Deck.pdf')
    assert.equal(answer.status, 200)
    assert.equal(answer.json.pageCount, 2)
    assert.equal(answer.json.sourceName, 'Deck.pdf')
    assert.match(answer.json.pageSvgUrlTemplate, /^\/pdf\/[0-9a-f-]{36}\/\{n\}\.svg$/)
    const page = await fetch(`${service.url}${answer.json.pageSvgUrlTemplate.replace('{n}', '1')}`)
    assert.equal(page.status, 200)
    assert.equal(page.headers.get('content-type'), 'image/svg+xml')
    assert.equal((await fetch(`${service.url}${answer.json.pageSvgUrlTemplate.replace('{n}', '2')}`)).status, 404)
    assert.equal((await upload('pdf', 'pdf', Buffer.from('not a pdf'), 'application/pdf', 'x.pdf')).status, 400)
  })

  test('uploads download with their declared type, never sniffed; only media and PDF open in place', async () => {
    const cases = [
      ['files', 'file', 'text/html', 'attachment'],
      ['files', 'file', 'application/octet-stream', 'attachment'],
      ['images', 'image', 'image/png', null],
      ['audio', 'audio', 'audio/mpeg', null],
      ['video', 'video', 'video/mp4', null],
      ['files', 'file', 'application/pdf', null],
    ]
    for (const [segment, part, type, disposition] of cases) {
      const form = new FormData()
      form.append(part, new Blob(['<script>alert(1)</script>'], { type }), `x.${part}`)
      const uploaded = await service.request('POST', `/boards/b-roadmap/${segment}`, { token, body: form })
      assert.equal(uploaded.status, 200, type)
      const download = await fetch(uploaded.json.url)
      assert.equal(download.status, 200, type)
      assert.equal(download.headers.get('content-type'), type)
      assert.equal(download.headers.get('x-content-type-options'), 'nosniff', type)
      assert.equal(download.headers.get('content-disposition'), disposition, type)
    }
  })

  test('a body nested deeper than 128 levels is refused with 400, and the service goes on', async () => {
    const nested = (depth) => '['.repeat(depth) + ']'.repeat(depth)
    const deep = await service.request('POST', '/boards', { token, body: nested(100_000), headers: { 'content-type': 'application/json' } })
    assert.equal(deep.status, 400)
    assert.match(deep.json.error, /nested deeper than 128 levels/)
    const object = await service.request('POST', '/boards', { token, body: `{"title":${nested(129)}}`, headers: { 'content-type': 'application/json' } })
    assert.equal(object.status, 400)
    const fine = await service.request('POST', '/boards', { token, json: { project_id: 'p-studio', title: 'Deep', visibility: 'private', extra: JSON.parse(nested(120)) } })
    assert.equal(fine.status, 201)
  })

  test('a board is created, renamed, saved and read back as a view, exported and imported', async () => {
    const created = await service.request('POST', '/boards', { token, json: { project_id: 'p-studio', title: 'Plan', visibility: 'private' } })
    assert.equal(created.status, 201)
    const id = created.json.id
    const base = await service.request('GET', `/boards/${id}/yrs/base`, { token })
    assert.equal(base.headers.get('x-base-seq'), '0')
    assert.equal(base.headers.get('x-base-generation'), '1')
    assert.equal(base.headers.get('x-client-yupdate-v1'), 'true')
    assert.equal(base.headers.get('x-yrs-authority-v1'), 'true')

    assert.equal((await service.request('PATCH', `/boards/${id}`, { token, json: { title: 'Plan B' } })).status, 200)
    assert.equal((await service.request('GET', `/boards/${id}/view`, { token })).status, 404)
    assert.equal((await service.request('POST', `/boards/${id}/view`, { token, json: { x: 10, y: -4.5, zoom: 1.25 } })).status, 204)
    assert.deepEqual((await service.request('GET', `/boards/${id}/view`, { token })).json, { x: 10, y: -4.5, zoom: 1.25 })

    const backup = await service.request('GET', '/boards/b-roadmap/export', { token })
    assert.equal(backup.status, 200)
    const form = new FormData()
    form.append('project_id', 'p-studio')
    form.append('file', new Blob([backup.body]), 'Roadmap copy.varkel')
    const imported = await service.request('POST', '/boards/import', { token, body: form })
    assert.equal(imported.status, 201)
    const copy = await service.fetchDocument(imported.json.id, token)
    const original = await service.fetchDocument('b-roadmap', token)
    assert.deepEqual(copy.doc.getMap('entities').toJSON(), original.doc.getMap('entities').toJSON())

    const image = await service.request('GET', '/boards/b-roadmap/export/image?format=jpeg&max_px=4096', { token })
    assert.equal(image.headers.get('content-type'), 'image/jpeg')
    assert.equal((await service.request('GET', '/boards/b-roadmap/export/image?format=gif', { token })).status, 400)

    assert.equal((await service.request('DELETE', `/boards/${id}`, { token })).status, 204)
    assert.equal((await service.request('GET', `/boards/${id}`, { token })).status, 404)
  })

  test('roles: a viewer reads but cannot change; a stranger cannot read', async () => {
    const chen = await service.login(CHEN)
    assert.equal((await service.request('GET', '/boards/b-roadmap', { token: chen })).status, 200)
    assert.equal((await service.request('PATCH', '/boards/b-roadmap', { token: chen, json: { title: 'x' } })).status, 403)
    assert.equal((await service.request('GET', '/boards/b-sketches', { token: chen })).status, 403)
    assert.equal((await service.request('GET', '/boards/no-such-board', { token: chen })).status, 404)
    const boris = await service.login(BORIS)
    assert.equal((await service.request('PATCH', '/boards/b-roadmap', { token: boris, json: { link_access: 'editor' } })).status, 403)
  })

  test('preferences, account, projects with statuses and tags', async () => {
    const prefs = await service.request('PATCH', '/users/current/preferences', { token, json: { recent: ['#111111'], custom: ['#A1B2C3'] } })
    assert.equal(prefs.status, 200)
    assert.deepEqual((await service.request('GET', '/users/current/preferences', { token })).json, { recent: ['#111111'], custom: ['#A1B2C3'] })
    assert.equal((await service.request('PATCH', '/users/current/preferences', { token, json: { recent: [5] } })).status, 400)

    const profile = await service.request('PATCH', '/users/u-anna', { token, json: { username: 'anna.l', first_name: 'Anna', last_name: 'L' } })
    assert.equal(profile.json.username, 'anna.l')
    assert.equal((await service.request('PATCH', '/users/u-boris', { token, json: { username: 'x' } })).status, 403)

    const project = await service.request('POST', '/projects', { token, json: { name: 'Ideas' } })
    assert.equal(project.status, 201)
    const pid = project.json.id
    const status = await service.request('POST', `/projects/${pid}/statuses`, { token, json: { label: 'Open', color: '#FF0000' } })
    assert.deepEqual(Object.keys(status.json).sort(), ['color', 'id', 'label'])
    await service.request('PATCH', `/projects/${pid}/statuses/${status.json.id}`, { token, json: {} })
    await service.request('POST', `/projects/${pid}/tags`, { token, json: { label: 'Urgent' } })
    assert.deepEqual((await service.request('GET', `/projects/${pid}/tags`, { token })).json.map((t) => [t.label, t.color]), [['Urgent', '#64748B']])
    assert.equal((await service.request('POST', `/projects/${pid}/favorite`, { token })).json.is_favorite, true)
    assert.equal((await service.request('DELETE', `/projects/${pid}`, { token })).status, 204)

    const avatar = new FormData()
    avatar.append('profile_picture', new Blob([Buffer.from('png')], { type: 'image/png' }), 'me.png')
    const picture = await service.request('POST', '/users/u-anna/profile-picture', { token, body: avatar })
    assert.equal((await fetch(picture.json.profile_picture_url)).status, 200)
  })

  test('sharing, voting and support reports answer and record what they were sent', async () => {
    assert.equal((await service.request('POST', '/boards/b-sketches/members', { token, json: { user_id: 'u-chen', role: 'viewer' } })).status, 200)
    const members = await service.request('GET', '/boards/b-sketches/members', { token })
    assert.deepEqual(members.json.map((m) => [m.user_id, m.role]), [['u-anna', 'owner'], ['u-boris', 'editor'], ['u-chen', 'viewer']])
    assert.equal((await service.request('DELETE', '/boards/b-sketches/members', { token, json: { user_id: 'u-chen' } })).status, 204)
    const [removal] = await service.control('GET', '/requests?method=DELETE&path=/boards/b-sketches/members')
    assert.deepEqual(removal.body, { user_id: 'u-chen' })
    assert.deepEqual((await service.request('GET', '/users/search?q=bor&limit=10', { token })).json.map((u) => u.id), ['u-boris'])
    assert.equal((await service.request('GET', '/boards/b-sketches/embed', { token })).json.token, null)
    assert.equal(typeof (await service.request('POST', '/boards/b-sketches/embed', { token })).json.token, 'string')

    const started = await service.request('POST', '/boards/b-roadmap/voting', { token, json: { candidateIds: ['4294967297', '4294967298'], votesPerParticipant: 2, minutes: 5, anonymous: true } })
    assert.equal(started.json.status, 'active')
    const voted = await service.request('POST', '/boards/b-roadmap/voting/vote', { token, json: { candidate: '4294967297' } })
    assert.equal(voted.json.results['4294967297'], 1)
    assert.ok(voted.json.rev > started.json.rev)
    const ended = await service.request('POST', '/boards/b-roadmap/voting/end', { token, json: {} })
    assert.equal(ended.json.status, 'ended')
    assert.equal((await service.request('POST', '/boards/b-roadmap/voting/vote', { token, json: { candidate: '4294967297' } })).status, 409)

    const report = new FormData()
    for (const [name, value] of [['source', 'desktop'], ['what_did_you_do', 'a'], ['expected', 'b'], ['actual', 'c'], ['include_board_link', 'false'], ['context_json', '{"source":"desktop"}']]) report.append(name, value)
    report.append('attachments', new Blob([Buffer.from('log')]), 'log.txt')
    assert.equal((await service.request('POST', '/support/reports', { token, body: report })).status, 201)
    const [sent] = await service.control('GET', '/requests?path=/support/reports')
    assert.deepEqual(sent.parts.map((p) => p.name), ['source', 'what_did_you_do', 'expected', 'actual', 'include_board_link', 'context_json', 'attachments'])
  })

  test('bad requests answer a status and a JSON error, and the service goes on', async () => {
    const cases = [
      ['POST', '/login', { body: '{not json', headers: { 'content-type': 'application/json' } }, 400],
      ['POST', '/login', { json: { email: 5 } }, 400],
      ['POST', '/boards', { token, json: { project_id: 'p-studio', title: '', visibility: 'private' } }, 400],
      ['POST', '/boards', { token, body: 'x'.repeat((1 << 20) + 1), headers: { 'content-type': 'application/json' } }, 413],
      ['POST', '/boards/b-roadmap/images', { token, body: 'plain', headers: { 'content-type': 'text/plain' } }, 400],
      ['GET', '/boards/b-roadmap/events?since=abc', { token }, 400],
      ['GET', '/boards/b-roadmap/yrs/updates?since_seq=0', { token }, 400],
      ['GET', '/boards/%E0%A4%A/events', { token }, 404],
      ['PUT', '/boards/b-roadmap', { token }, 405],
      ['GET', '/nowhere', { token }, 404],
    ]
    for (const [method, path, options, status] of cases) {
      const answer = await service.request(method, path, options)
      assert.equal(answer.status, status, `${method} ${path}`)
      assert.equal(typeof answer.json?.error, 'string', `${method} ${path}`)
    }
    assert.equal((await service.request('GET', '/me', { token })).status, 200)
  })
})

describe('generated boards', { timeout: 60_000 }, () => {
  let service
  before(async () => {
    service = await startService()
  })
  after(() => service.stop())

  test('a labelled board has filled shapes, a tenth with text, and connectors bound to the right neighbour', async () => {
    const generated = await service.control('POST', '/boards/b-sketches/generate', { entities: 250, labelled: true })
    const { state } = await service.control('POST', '/boards/b-sketches/snapshot')
    const byId = new Map(state.entities.map((e) => [e.id, e.components]))
    const shapes = [...Array(250).keys()].map((i) => byId.get(generated.first_id + i).find((c) => c.type === 'shape'))
    assert.equal(new Set(shapes.map((s) => s.fill)).size, 8)
    const labels = shapes.filter((s) => s.blocks[0].spans[0].text !== '')
    assert.deepEqual(labels.map((s) => s.fontSize), Array(25).fill(16))
    // Columns 0, 33 and 66 of rows 0 and 1, and 0 and 33 of row 2 (its 66 has no right neighbour).
    const connectors = [...Array(8).keys()].map((j) => byId.get(generated.first_id + 250 + j))
    assert.equal(byId.get(generated.first_id + 258), undefined)
    for (const records of connectors) {
      const line = records.find((c) => c.type === 'line')
      const { start, end } = records.find((c) => c.type === 'line.binding')
      assert.equal(end.target, start.target + 1)
      assert.deepEqual([start.side, end.side], ['right', 'left'])
      const [x, y] = byId.get(start.target).find((c) => c.type === 'shape').position
      assert.deepEqual([line.startX, line.endX, line.startY], [x + 50, x + 70, y])
    }
    const bad = await service.request('POST', '/_control/boards/b-sketches/generate', { json: { entities: 1, labelled: 'yes' } })
    assert.equal(bad.status, 400)
  })
})
