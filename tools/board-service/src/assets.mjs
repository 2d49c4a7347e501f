// The service's asset files (font catalogue, glyph, icon and emoji atlases) under /assets,
// read from the `assets` folder of an asset root. Anyone may read them, and nothing outside
// that folder is reachable: no "..", no empty segment, no symbolic link leading out.
import fs from 'node:fs'
import path from 'node:path'

import { bytes, fail } from './http.mjs'

const CONTENT_TYPES = { '.json': 'application/json', '.svg': 'image/svg+xml', '.png': 'image/png' }

// The asset root's `assets` folder with its links resolved; an error text when it has none.
export const assetFolder = (root) => {
  try {
    const folder = fs.realpathSync(path.join(root, 'assets'))
    if (fs.statSync(folder).isDirectory()) return { folder }
  } catch {
    // answered below
  }
  return { error: `${root} holds no assets folder` }
}

// The file a request path names inside the folder; 404 for anything else.
const fileIn = (folder, relative) => {
  const segments = relative.split('/')
  if (segments.some((s) => s === '' || s === '.' || s === '..' || s.includes('\0') || s.includes('\\'))) fail(404, 'no such asset')
  let file
  try {
    file = fs.realpathSync(path.join(folder, ...segments))
  } catch {
    fail(404, 'no such asset')
  }
  if (!file.startsWith(folder + path.sep) || !fs.statSync(file).isFile()) fail(404, 'no such asset')
  return file
}

export const register = (router, service) => {
  if (service.assetFolder === null) return
  const serve = (ctx) => {
    const file = fileIn(service.assetFolder, ctx.params.path)
    return bytes(fs.readFileSync(file), CONTENT_TYPES[path.extname(file)] ?? 'application/octet-stream')
  }
  router.add('GET', '/assets/*path', serve, { auth: false })
  router.add('HEAD', '/assets/*path', serve, { auth: false })
}
