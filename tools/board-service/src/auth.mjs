// Sign-in: password hashes, bearer tokens, and the sign-in, current-user and public settings calls.
import crypto from 'node:crypto'

import { fail, json, requireObject, stringField } from './http.mjs'

export const TOKEN_DELIVERIES = ['body', 'header', 'cookie']

export const hashPassword = (password) => {
  const salt = crypto.randomBytes(16)
  return { salt: salt.toString('hex'), hash: crypto.scryptSync(password, salt, 32).toString('hex') }
}

export const passwordMatches = (stored, password) => {
  const hash = crypto.scryptSync(password, Buffer.from(stored.salt, 'hex'), 32)
  return crypto.timingSafeEqual(hash, Buffer.from(stored.hash, 'hex'))
}

// The token of an "Authorization: Bearer <token>" header, else null.
export const bearerToken = (headers) => /^Bearer (\S+)$/.exec(headers.authorization ?? '')?.[1] ?? null

export const userForRequest = (store, headers) => {
  const token = bearerToken(headers)
  return token === null ? null : store.userForToken(token)
}

export const userJson = (user, pictureUrl) => ({
  id: user.id,
  username: user.username,
  email: user.email,
  first_name: user.first_name,
  last_name: user.last_name,
  profile_picture_url: user.profile_picture_key ? pictureUrl(user.profile_picture_key) : null,
})

export const register = (router, service) => {
  const { store } = service

  // The token goes out in the body, the Authorization header or an auth_token cookie, as the
  // service's token delivery setting says; the other two places stay empty.
  router.add('POST', '/login', async (ctx) => {
    const body = requireObject(await ctx.json())
    const email = stringField(body, 'email', { max: 320 })
    const password = stringField(body, 'password', { max: 1000 })
    const user = store.userByEmail(email)
    if (!user || !passwordMatches(user.password, password)) fail(401, 'invalid e-mail or password')
    const token = store.issueToken(user.id)
    const profile = userJson(user, service.publicFileUrl)
    switch (service.settings.tokenDelivery) {
      case 'header':
        return json({ user: profile }, 200, { authorization: `Bearer ${token}` })
      case 'cookie':
        return json({ user: profile }, 200, { 'set-cookie': `auth_token=${token}; Path=/; HttpOnly; SameSite=Lax` })
      default:
        return json({ access_token: token, token_type: 'bearer', user: profile })
    }
  }, { auth: false })

  router.add('GET', '/me', (ctx) => json(userJson(ctx.user, service.publicFileUrl)))

  router.add('GET', '/server-settings/public', () => json(store.db.server_settings), { auth: false })
}
