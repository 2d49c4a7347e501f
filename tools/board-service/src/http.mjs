// HTTP plumbing: routing, capped bodies, replies and the checks every handler uses.
// Every failure is an HttpError, which the server answers with its status and {"error": message}.

const JSON_BODY_LIMIT = 1 << 20

export class HttpError extends Error {
  constructor(status, message) {
    super(message)
    this.status = status
  }
}

export const fail = (status, message) => {
  throw new HttpError(status, message)
}

// Replies are plain records; the server writes them.
export const json = (value, status = 200, headers = {}) => ({ status, json: value, headers })
export const bytes = (body, contentType, status = 200, headers = {}) =>
  ({ status, body, headers: { 'content-type': contentType, ...headers } })
export const noContent = (headers = {}) => ({ status: 204, headers })

// Patterns are paths whose ":name" segments capture one non-empty segment and whose last
// "*name" segment captures the rest of the path, each segment percent-decoded.
export class Router {
  constructor() {
    this.routes = []
  }

  add(method, pattern, handler, options = {}) {
    const segments = pattern.split('/').slice(1)
    this.routes.push({ method, segments, handler, auth: options.auth !== false })
  }

  // The matching route with its parameters; otherwise whether the path exists under another method.
  match(method, pathname) {
    const parts = pathname.split('/').slice(1)
    let pathKnown = false
    for (const route of this.routes) {
      const params = matchSegments(route.segments, parts)
      if (!params) continue
      if (route.method === method) return { route, params }
      pathKnown = true
    }
    return { pathKnown }
  }
}

const decode = (part) => {
  try {
    return part === '' ? null : decodeURIComponent(part)
  } catch {
    return null
  }
}

const matchSegments = (segments, parts) => {
  const rest = segments.at(-1).startsWith('*')
  if (rest ? parts.length < segments.length : parts.length !== segments.length) return null
  const params = {}
  for (let i = 0; i < segments.length; i++) {
    const segment = segments[i]
    if (segment.startsWith('*')) {
      const decoded = parts.slice(i).map(decode)
      if (decoded.includes(null)) return null
      params[segment.slice(1)] = decoded.join('/')
    } else if (segment.startsWith(':')) {
      params[segment.slice(1)] = decode(parts[i])
      if (params[segment.slice(1)] === null) return null
    } else if (segment !== parts[i]) {
      return null
    }
  }
  return params
}

// A sender keeps writing its body until it reads the answer, and many clients only read it
// once they have written everything: a body somewhat over its limit is read to the end and
// dropped before the 413 goes out; past this many bytes the answer goes out at once and the
// connection is closed after it.
export const drainLimit = (limit) => limit * 2 + (8 << 20)

export const tooLarge = (limit) => new HttpError(413, `body too large (limit ${limit} bytes)`)

// Reads the whole body, refusing more than `limit` bytes with 413.
export const readBody = (req, limit) =>
  new Promise((resolve, reject) => {
    const declared = Number(req.headers['content-length'])
    if (Number.isFinite(declared) && declared > drainLimit(limit)) {
      reject(tooLarge(limit))
      return
    }
    const chunks = []
    let size = 0
    req.on('data', (chunk) => {
      size += chunk.length
      if (size <= limit) chunks.push(chunk)
      else chunks.length = 0
      if (size > drainLimit(limit)) reject(tooLarge(limit))
    })
    req.on('end', () => (size > limit ? reject(tooLarge(limit)) : resolve(Buffer.concat(chunks))))
    const aborted = () => reject(new HttpError(400, 'request aborted'))
    req.on('error', aborted)
    req.on('close', aborted)
  })

// Deeper bodies are refused: everything that walks a value (the request log, the handlers)
// recurses, and nothing the service takes is nested anywhere near this deep.
export const JSON_DEPTH_LIMIT = 128

// Whether arrays and objects nest deeper than `limit`; walks without recursion.
const nestedDeeperThan = (value, limit) => {
  const stack = [[value, 1]]
  while (stack.length > 0) {
    const [node, depth] = stack.pop()
    if (node === null || typeof node !== 'object') continue
    if (depth > limit) return true
    for (const child of Object.values(node)) stack.push([child, depth + 1])
  }
  return false
}

// The body as JSON: undefined when empty, 400 when it does not parse or nests too deeply.
export const readJson = async (req, limit = JSON_BODY_LIMIT) => {
  const body = await readBody(req, limit)
  if (body.length === 0) return undefined
  let value
  try {
    value = JSON.parse(body.toString('utf8'))
  } catch {
    fail(400, 'body is not valid JSON')
  }
  if (nestedDeeperThan(value, JSON_DEPTH_LIMIT)) fail(400, `body is nested deeper than ${JSON_DEPTH_LIMIT} levels`)
  return value
}

export const isObject = (value) => typeof value === 'object' && value !== null && !Array.isArray(value)

export const requireObject = (value, what = 'body') => {
  if (!isObject(value)) fail(400, `${what} must be a JSON object`)
  return value
}

// A string member: required unless `optional`; `nonEmpty` refuses ""; `max` caps the length.
export const stringField = (object, key, { optional = false, nonEmpty = false, max = 1000 } = {}) => {
  const value = object[key]
  if (value === undefined && optional) return undefined
  if (typeof value !== 'string') fail(400, `"${key}" must be a string`)
  if (nonEmpty && value.trim() === '') fail(400, `"${key}" must not be empty`)
  if (value.length > max) fail(400, `"${key}" is longer than ${max} characters`)
  return value
}

export const oneOf = (object, key, allowed) => {
  const value = object[key]
  if (!allowed.includes(value)) fail(400, `"${key}" must be one of ${allowed.map((a) => JSON.stringify(a)).join(', ')}`)
  return value
}

export const integerField = (object, key, { min = Number.MIN_SAFE_INTEGER, max = Number.MAX_SAFE_INTEGER } = {}) => {
  const value = object[key]
  if (!Number.isSafeInteger(value) || value < min || value > max) {
    fail(400, `"${key}" must be an integer from ${min} to ${max}`)
  }
  return value
}

// A decimal integer query value (optional sign, digits only); `fallback` when absent.
export const integerQuery = (query, name, { fallback, min = Number.MIN_SAFE_INTEGER, max = Number.MAX_SAFE_INTEGER } = {}) => {
  const text = query.get(name)
  if (text === null) {
    if (fallback === undefined) fail(400, `query "${name}" is required`)
    return fallback
  }
  const value = /^[+-]?\d{1,16}$/.test(text) ? Number(text) : NaN
  if (!Number.isSafeInteger(value) || value < min || value > max) {
    fail(400, `query "${name}" must be an integer from ${min} to ${max}`)
  }
  return value
}
