// The identity provider's fakes for the browser sign-in: a consent page that redirects at
// once to the client's loopback address (with a code, or error=access_denied when the
// settings say so), a token endpoint that checks the form and the PKCE pair, and the
// service's exchange of the provider's ID token for its own token; and for the sign-in in a
// web view, the providers' start addresses, a login page whose "Войти" leaves the service's
// token in an auth_token cookie, and the plain page a live web view loads first. The first
// seeded user signs in.
import crypto from 'node:crypto'

import { bytes, fail, json, readBody, requireObject, stringField } from './http.mjs'

const FORM_LIMIT = 64 << 10
const TOKEN_FORM = ['grant_type', 'client_id', 'code', 'code_verifier', 'redirect_uri']

const html = (body) => bytes(Buffer.from(`<!doctype html><meta charset="utf-8">${body}`, 'utf8'), 'text/html; charset=utf-8')

// The provider's page: the way back the client asked for is not needed, the cookie is the answer.
const webLoginPage = () => html(`<title>Вход</title>
<form method="post" action="/oauth/fake/web-login"><button type="submit" id="login">Войти</button></form>`)

const s256 = (verifier) => crypto.createHash('sha256').update(verifier, 'ascii').digest('base64url')

export const register = (router, service) => {
  const { store, log } = service
  // code -> what the consent page was asked with; ID tokens the fake token endpoint issued.
  const codes = new Map()
  const idTokens = new Set()

  router.add('GET', '/oauth/fake/authorize', (ctx) => {
    const q = ctx.query
    const redirect = q.get('redirect_uri') ?? ''
    if (!/^http:\/\/127\.0\.0\.1:\d+$/.test(redirect)) fail(400, 'redirect_uri must be the loopback address')
    if (q.get('response_type') !== 'code' || q.get('code_challenge_method') !== 'S256') fail(400, 'unsupported request')
    const target = new URL(redirect)
    if (service.settings.oauthDenied) {
      target.searchParams.set('error', 'access_denied')
    } else {
      const code = crypto.randomBytes(12).toString('base64url')
      codes.set(code, { clientId: q.get('client_id'), redirect, challenge: q.get('code_challenge') })
      target.searchParams.set('code', code)
    }
    target.searchParams.set('state', q.get('state') ?? '')
    return { status: 302, headers: { location: target.toString() } }
  }, { auth: false })

  router.add('POST', '/oauth/fake/token', async (ctx) => {
    if (!(ctx.req.headers['content-type'] ?? '').startsWith('application/x-www-form-urlencoded')) fail(415, 'form expected')
    const pairs = [...new URLSearchParams((await readBody(ctx.req, FORM_LIMIT)).toString('utf8'))]
    log.recordBody(ctx.entry, pairs.map(([name, value]) => [name, name === 'client_secret' ? '<redacted>' : value]))
    const names = pairs.map(([name]) => name)
    const expected = names.length === 6 ? [...TOKEN_FORM, 'client_secret'] : TOKEN_FORM
    if (names.join('&') !== expected.join('&')) fail(400, `form pairs ${names.join(',')}`)
    const form = Object.fromEntries(pairs)
    const grant = codes.get(form.code)
    codes.delete(form.code)
    if (form.grant_type !== 'authorization_code' || !grant) fail(400, 'invalid_grant')
    if (grant.clientId !== form.client_id || grant.redirect !== form.redirect_uri) fail(400, 'invalid_grant')
    if (s256(form.code_verifier) !== grant.challenge) fail(400, 'code_verifier does not match')
    const idToken = `fake-id-${crypto.randomBytes(12).toString('base64url')}`
    idTokens.add(idToken)
    return json({ id_token: idToken })
  }, { auth: false })

  // The page a live web view loads before its host script replaces the document.
  router.add('GET', '/', () => html('<title>Varkel</title><body style="background:#202020"></body>'), { auth: false })

  for (const provider of ['yandex', 'vk']) {
    router.add('GET', `/oauth/${provider}`, (ctx) => {
      const target = new URLSearchParams({ redirect: ctx.query.get('redirect') ?? '' })
      return { status: 302, headers: { location: `/oauth/fake/web-login?${target}` } }
    }, { auth: false })
  }
  router.add('GET', '/oauth/fake/web-login', webLoginPage, { auth: false })
  router.add('POST', '/oauth/fake/web-login', () => {
    const [user] = Object.values(store.db.users)
    const cookie = `auth_token=${store.issueToken(user.id)}; Path=/; HttpOnly; SameSite=Lax`
    return bytes(Buffer.from('<!doctype html><meta charset="utf-8"><title>Готово</title><p id="done">Вход выполнен</p>', 'utf8'),
      'text/html; charset=utf-8', 200, { 'set-cookie': cookie })
  }, { auth: false })

  router.add('POST', '/oauth/google/exchange', async (ctx) => {
    const idToken = stringField(requireObject(await ctx.json()), 'id_token', { max: 4096 })
    if (!idTokens.delete(idToken)) fail(401, 'invalid id_token')
    if (service.settings.oauthEmptyToken) return json({ token: '' })
    const [user] = Object.values(store.db.users)
    return json({ token: store.issueToken(user.id) })
  }, { auth: false })
}
