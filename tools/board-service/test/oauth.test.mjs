// The identity provider's fakes: the consent redirect, the token endpoint's checks of the
// form and the PKCE pair, and the one-time exchange of an ID token for the service's token.
import assert from 'node:assert/strict'
import crypto from 'node:crypto'
import { after, before, describe, test } from 'node:test'

import { startService } from '../testing/harness.mjs'

const REDIRECT = 'http://127.0.0.1:4567'

describe('browser sign-in fakes', { timeout: 60_000 }, () => {
  let service
  before(async () => {
    service = await startService()
  })
  after(() => service.stop())

  const authorize = async (challenge, state = 'st') => {
    const query = new URLSearchParams({ response_type: 'code', client_id: 'cid', redirect_uri: REDIRECT, code_challenge: challenge, code_challenge_method: 'S256', state })
    const answer = await fetch(`${service.url}/oauth/fake/authorize?${query}`, { redirect: 'manual' })
    assert.equal(answer.status, 302)
    return new URL(answer.headers.get('location'))
  }
  const token = (pairs) =>
    service.request('POST', '/oauth/fake/token', { body: new URLSearchParams(pairs).toString(), headers: { 'content-type': 'application/x-www-form-urlencoded' } })

  test('a code answers once, only to the verifier of its challenge, and its ID token buys one service token', async () => {
    const verifier = crypto.randomBytes(32).toString('base64url')
    const challenge = crypto.createHash('sha256').update(verifier).digest('base64url')
    const form = (code, v) => [['grant_type', 'authorization_code'], ['client_id', 'cid'], ['code', code], ['code_verifier', v], ['redirect_uri', REDIRECT]]

    const wrong = await authorize(challenge)
    assert.equal(wrong.origin, REDIRECT)
    assert.equal(wrong.searchParams.get('state'), 'st')
    assert.equal((await token(form(wrong.searchParams.get('code'), 'other'))).status, 400)

    const reordered = (await authorize(challenge)).searchParams.get('code')
    assert.equal((await token([...form(reordered, verifier)].reverse())).status, 400)

    const code = (await authorize(challenge)).searchParams.get('code')
    const answer = await token(form(code, verifier))
    assert.equal(answer.status, 200)
    assert.equal((await token(form(code, verifier))).status, 400, 'a code is used once')

    const exchange = () => service.request('POST', '/oauth/google/exchange', { json: { id_token: answer.json.id_token } })
    const signedIn = await exchange()
    assert.equal(signedIn.status, 200)
    assert.equal((await service.request('GET', '/me', { token: signedIn.json.token })).json.id, 'u-anna')
    assert.equal((await exchange()).status, 401)
  })

  test('the denial switch redirects with error=access_denied and the state', async () => {
    await service.control('POST', '/settings', { oauth_denied: true })
    const location = await authorize('c', 's2')
    await service.control('POST', '/settings', { oauth_denied: false })
    assert.equal(location.searchParams.get('error'), 'access_denied')
    assert.equal(location.searchParams.get('state'), 's2')
    assert.equal(location.searchParams.get('code'), null)
  })

  test('a provider start leads to the login page, whose "Войти" leaves the token in a cookie', async () => {
    const start = await fetch(`${service.url}/oauth/yandex?redirect=${encodeURIComponent('http://web/login?desktop=oauth')}`, { redirect: 'manual' })
    assert.equal(start.status, 302)
    const page = await fetch(new URL(start.headers.get('location'), service.url))
    assert.match(await page.text(), /Войти/)
    const login = await fetch(`${service.url}/oauth/fake/web-login`, { method: 'POST', redirect: 'manual' })
    const token = /^auth_token=([^;]+); Path=\//.exec(login.headers.get('set-cookie'))?.[1]
    assert.ok(token)
    const me = await fetch(`${service.url}/me`, { headers: { authorization: `Bearer ${token}` } })
    assert.equal(me.status, 200)
    const host = await fetch(`${service.url}/`)
    assert.match(await host.text(), /#202020/)
  })
})
