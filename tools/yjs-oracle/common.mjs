// Helpers shared by the peer and the fixture generator.
import * as readline from 'node:readline'
import * as Y from 'yjs'

export const toHex = (bytes) => Buffer.from(bytes).toString('hex')
export const fromHex = (hex) => new Uint8Array(Buffer.from(hex, 'hex'))

// A small seeded generator (mulberry32), so that a seed replays the same edits.
export const rng = (seed) => {
  let a = seed >>> 0
  return () => {
    a = (a + 0x6d2b79f5) >>> 0
    let t = a
    t = Math.imul(t ^ (t >>> 15), t | 1)
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61)
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296
  }
}

// The JSON view the C++ library gives: undefined as null, non-finite numbers as null,
// big integers as integers, byte arrays as arrays of numbers, nested maps as objects and
// other shared types as null.
// A member named __proto__ is a map key like any other, not the object's prototype.
const put = (out, key, value) =>
  Object.defineProperty(out, key, { value, enumerable: true, writable: true, configurable: true })

const view = (value) => {
  if (value === undefined || value === null) return null
  if (typeof value === 'bigint') return `__bigint:${value}`
  if (typeof value === 'number') return Number.isFinite(value) ? value : null
  if (value instanceof Uint8Array) return Array.from(value)
  if (value instanceof Y.Map) {
    const out = {}
    for (const [key, v] of value.entries()) put(out, key, view(v))
    return out
  }
  if (value instanceof Y.AbstractType || value instanceof Y.Doc) return null
  if (Array.isArray(value)) return value.map(view)
  if (typeof value === 'object') {
    const out = {}
    for (const [key, v] of Object.entries(value)) put(out, key, view(v))
    return out
  }
  return value
}

export const jsonText = (value) =>
  JSON.stringify(view(value)).replace(/"__bigint:(-?\d+)"/g, '$1')

const KEYS = ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', '1', '10', 'ключ', '😀']

const randomValue = (next, depth = 0) => {
  const pick = Math.floor(next() * (depth > 2 ? 9 : 12))
  switch (pick) {
    case 0: return Math.floor(next() * 2000) - 1000
    case 1: return [0.1, -2.5, 1e300, 2 ** 31, 2 ** 40, -(2 ** 53), 3.5, -0, 1 / 3][Math.floor(next() * 9)]
    case 2: return ['', 'x', 'hello', 'é€😀', 'a\u0000b', '\uFEFFbom'][Math.floor(next() * 6)]
    case 3: return next() < 0.5
    case 4: return null
    case 5: return undefined
    case 6: return Number.NaN
    case 7: return Math.floor(next() * 2 ** 31)
    case 8: return Infinity
    case 9: {
      const out = []
      const n = Math.floor(next() * 4)
      for (let i = 0; i < n; i++) out.push(randomValue(next, depth + 1))
      return out
    }
    case 10: {
      const out = {}
      const n = Math.floor(next() * 4)
      for (let i = 0; i < n; i++) out[KEYS[Math.floor(next() * KEYS.length)]] = randomValue(next, depth + 1)
      if (next() < 0.2) out.big = BigInt(Math.floor(next() * 1e6)) * 1000000007n
      if (next() < 0.2) out.bytes = new Uint8Array([1, 2, Math.floor(next() * 256)])
      return out
    }
    default: return new Uint8Array(Math.floor(next() * 5)).map(() => Math.floor(next() * 256))
  }
}

const liveMaps = (root) => {
  const out = [root]
  for (let i = 0; i < out.length && out.length < 64; i++) {
    for (const [, v] of out[i].entries()) if (v instanceof Y.Map) out.push(v)
  }
  return out
}

// One random edit of the root map "m" or a map nested in it: a write, a nested map with
// initial entries, or a delete.
export const randomEdit = (doc, next) => {
  const maps = liveMaps(doc.getMap('m'))
  const target = maps[Math.floor(next() * maps.length)]
  const key = KEYS[Math.floor(next() * KEYS.length)]
  const op = next()
  if (op < 0.55) {
    target.set(key, randomValue(next))
  } else if (op < 0.75) {
    const entries = []
    const n = Math.floor(next() * 3)
    for (let i = 0; i < n; i++) entries.push([KEYS[Math.floor(next() * KEYS.length)], randomValue(next)])
    target.set(key, new Y.Map(entries))
  } else {
    const keys = Array.from(target.keys())
    if (keys.length > 0) target.delete(keys[Math.floor(next() * keys.length)])
  }
}

// Formatted text: the root text "t" and the blocks of the root fragment "x", each an
// element "block" holding one XML text.
const TEXTS = ['a', 'bc', '😀', 'x😀y', 'é', '\n', 'hello ', 'ñ😀😀']
// The same in the basic plane alone, for peers that keep a character whole where Yjs cuts
// its surrogate pair (ywasm).
const BASIC_PLANE_TEXTS = TEXTS.map((text) => text.replaceAll('😀', 'ü'))
const ATTR_KEYS = ['bold', 'italic', 'color', '1']
const ATTR_VALUES = [true, null, 'red', 'blue', 1, 2.5, false]
const KINDS = ['paragraph', 'bullet', 'numbered']

const pickFrom = (next, list) => list[Math.floor(next() * list.length)]

const randomAttrs = (next) => {
  const out = {}
  for (let n = Math.floor(next() * 3); n > 0; n--) out[pickFrom(next, ATTR_KEYS)] = pickFrom(next, ATTR_VALUES)
  return Object.entries(out)
}

// The text an op addresses: "t", or the index of a block.
export const textOf = (doc, target) =>
  target === 't' ? doc.getText('t') : doc.getXmlFragment('x').get(target).get(0)

// Applies one text op: {"op": "insert"|"delete"|"format"|"embed", "target", ...} with
// attributes as a list of [key, value] in the order of the attribute object,
// {"op": "block", "index", "kind"}, {"op": "unblock", "index", "length"} or
// {"op": "attr", "index", "key", "value"} (null removes).
export const applyTextOp = (doc, op) => {
  const x = doc.getXmlFragment('x')
  switch (op.op) {
    case 'insert': textOf(doc, op.target).insert(op.index, op.text, Object.fromEntries(op.attrs)); break
    case 'embed': textOf(doc, op.target).insertEmbed(op.index, op.value, Object.fromEntries(op.attrs)); break
    case 'delete': textOf(doc, op.target).delete(op.index, op.length); break
    case 'format': textOf(doc, op.target).format(op.index, op.length, Object.fromEntries(op.attrs)); break
    case 'block': {
      const block = new Y.XmlElement('block')
      x.insert(op.index, [block])
      block.setAttribute('kind', op.kind)
      block.insert(0, [new Y.XmlText()])
      break
    }
    case 'unblock': x.delete(op.index, op.length); break
    case 'attr':
      if (op.value === null) x.get(op.index).removeAttribute(op.key)
      else x.get(op.index).setAttribute(op.key, op.value)
      break
    default: throw new Error(`unknown op ${op.op}`)
  }
}

// One random text op, valid for the document as it stands: in the text "t" or the blocks,
// or with `only` as 'text' or 'xml' in just one of them; with `basicPlane`, text without
// characters beyond the basic plane.
export const randomTextOp = (doc, next, only, basicPlane = false) => {
  const x = doc.getXmlFragment('x')
  const r = next()
  if (only !== 'text') {
    if (r < 0.08 || (r < 0.15 && x.length === 0) || (only === 'xml' && x.length === 0)) {
      return { op: 'block', index: Math.floor(next() * (x.length + 1)), kind: pickFrom(next, KINDS) }
    }
    if (r < 0.12 && x.length > 0) {
      const index = Math.floor(next() * x.length)
      return { op: 'unblock', index, length: 1 + Math.floor(next() * Math.min(2, x.length - index)) }
    }
    if (r < 0.15 && x.length > 0) {
      return { op: 'attr', index: Math.floor(next() * x.length), key: pickFrom(next, ['kind', 'indent']), value: next() < 0.3 ? null : pickFrom(next, [...KINDS, '2']) }
    }
  }
  const target = only === 'text' || x.length === 0 || (only !== 'xml' && next() < 0.4) ? 't' : Math.floor(next() * x.length)
  const text = textOf(doc, target)
  const length = text.length
  const s = next()
  if (s < 0.45 || length === 0) {
    const op = { op: 'insert', target, index: Math.floor(next() * (length + 1)), text: pickFrom(next, basicPlane ? BASIC_PLANE_TEXTS : TEXTS), attrs: randomAttrs(next) }
    if (next() < 0.05) return { ...op, op: 'embed', value: { image: pickFrom(next, ['a.png', 'b.png']) }, text: undefined }
    return op
  }
  const index = Math.floor(next() * length)
  const span = 1 + Math.floor(next() * Math.min(6, length - index))
  if (s < 0.7) return { op: 'delete', target, index, length: span }
  return { op: 'format', target, index, length: span, attrs: randomAttrs(next) }
}

// The texts as deltas and the fragment as XML text.
export const textState = (doc) => ({
  text: doc.getText('t').toDelta(),
  blocks: doc.getXmlFragment('x').toArray().map((block) => block.get(0) ? block.get(0).toDelta() : null),
  xml: doc.getXmlFragment('x').toString(),
})

// Answers one JSON command per line of standard input with one JSON line on standard output;
// a failing command answers {"error": …} and the peer goes on.
export const serveLines = (handle) => {
  const lines = readline.createInterface({ input: process.stdin })
  lines.on('line', (line) => {
    if (line.trim() === '') return
    let answer
    try {
      answer = handle(JSON.parse(line))
    } catch (e) {
      answer = { error: String(e && e.stack ? e.stack : e) }
    }
    process.stdout.write(JSON.stringify(answer) + '\n')
  })
}
