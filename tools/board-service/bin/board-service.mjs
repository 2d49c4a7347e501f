#!/usr/bin/env node
// The local board service: node bin/board-service.mjs [--port N] [--data DIR] [--token-delivery
// body|header|cookie] [--list-shape array|object] [--upload-limit BYTES] [--tls CERT KEY] [--assets DIR].
// Its first line of output names the address it listens on.
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { parseArgs } from 'node:util'

import { assetFolder } from '../src/assets.mjs'
import { TOKEN_DELIVERIES } from '../src/auth.mjs'
import { LIST_SHAPES } from '../src/home.mjs'
import { DEFAULT_SETTINGS, startService } from '../src/server.mjs'

const usage = 'usage: board-service [--port N] [--data DIR] [--token-delivery body|header|cookie] '
  + '[--list-shape array|object] [--upload-limit BYTES] [--tls CERT KEY] [--assets DIR]'

// The asset root that the development build (scripts/run's) generates, served when present.
const BUILT_ASSET_ROOT = new URL('../../../build/dev/asset-root', import.meta.url).pathname

const exit = (message) => {
  console.error(`board-service: ${message}\n${usage}`)
  process.exit(2)
}

// "--tls CERT KEY" takes two values, which parseArgs does not do: it is taken out first.
const args = process.argv.slice(2)
if (args.includes('--help')) {
  console.log(usage)
  process.exit(0)
}
let tls = null
const tlsAt = args.indexOf('--tls')
if (tlsAt >= 0) {
  const [cert, key] = args.splice(tlsAt, 3).slice(1)
  if (cert === undefined || key === undefined) exit('--tls needs a certificate file and a key file')
  try {
    tls = { cert: fs.readFileSync(cert), key: fs.readFileSync(key) }
  } catch (error) {
    exit(`--tls: ${error.message}`)
  }
}

let values
try {
  ({ values } = parseArgs({
    args,
    options: {
      port: { type: 'string', default: '8787' },
      data: { type: 'string', default: path.join(os.tmpdir(), 'varkel-board-service') },
      'token-delivery': { type: 'string', default: DEFAULT_SETTINGS.tokenDelivery },
      'list-shape': { type: 'string', default: DEFAULT_SETTINGS.listShape },
      'upload-limit': { type: 'string', default: String(DEFAULT_SETTINGS.uploadLimit) },
      assets: { type: 'string' },
    },
  }))
} catch (error) {
  exit(error.message)
}

const port = Number(values.port)
if (!/^\d{1,5}$/.test(values.port) || port > 65535) exit('--port must be a number from 0 to 65535')
if (!TOKEN_DELIVERIES.includes(values['token-delivery'])) exit('--token-delivery must be body, header or cookie')
if (!LIST_SHAPES.includes(values['list-shape'])) exit('--list-shape must be array or object')
const uploadLimit = Number(values['upload-limit'])
if (!/^\d{1,10}$/.test(values['upload-limit']) || uploadLimit < 1) exit('--upload-limit must be a positive number of bytes')

const assets = assetFolder(values.assets ?? BUILT_ASSET_ROOT)
if (assets.error && values.assets !== undefined) exit(`--assets: ${assets.error}`)

const dataDir = path.resolve(values.data)
const running = await startService({
  dataDir,
  port,
  settings: { tokenDelivery: values['token-delivery'], listShape: values['list-shape'], uploadLimit },
  tls,
  assetFolder: assets.folder ?? null,
})
console.log(`board-service listening on ${running.url}`)
console.log(`data folder ${dataDir}`)

const stop = () => running.close().then(() => process.exit(0))
process.on('SIGINT', stop)
process.on('SIGTERM', stop)
