// Stored files: multipart uploads, presigned download addresses, file serving and the page
// drawings of uploaded PDF documents.
import crypto from 'node:crypto'
import fs from 'node:fs'

import busboy from 'busboy'

import { HttpError, bytes, drainLimit, fail, integerQuery, json, tooLarge } from './http.mjs'

// Upload path segment -> the part that carries the file.
const UPLOAD_PARTS = { images: 'image', audio: 'audio', video: 'video', files: 'file', pdf: 'pdf' }

const PRESIGN_SECONDS = 3600
// Profile pictures are shown by address long after the answer that named them.
export const PICTURE_SECONDS = 30 * 24 * 3600

const CANNED_DIR = new URL('../canned/', import.meta.url)
export const PREVIEW_PREFIX = 'previews/'
export const canned = (name) => fs.readFileSync(new URL(name, CANNED_DIR))

// Reads a multipart form: text fields by name, and files whose bytes are at most `fileLimit`
// each (413 for a larger one). `parts` describes every part received, as the request log keeps it.
export const readMultipart = (req, { fileLimit, maxFiles = 1, maxFields = 20 }) =>
  new Promise((resolve, reject) => {
    const hardLimit = drainLimit(fileLimit * maxFiles)
    if (Number(req.headers['content-length']) > hardLimit) {
      reject(tooLarge(fileLimit))
      return
    }
    let parser
    try {
      parser = busboy({
        headers: req.headers,
        limits: { fileSize: fileLimit, files: maxFiles, fields: maxFields, fieldSize: 1 << 20, headerPairs: 50 },
      })
    } catch {
      reject(new HttpError(400, 'body must be multipart/form-data'))
      return
    }
    const fields = Object.create(null)
    const files = []
    const parts = []
    let refusal = null
    const refuse = (error) => {
      refusal ??= error
    }
    parser.on('field', (name, value, info) => {
      if (info.valueTruncated) refuse(new HttpError(413, `field "${name}" is too large`))
      fields[name] = value
      parts.push({ name, size: Buffer.byteLength(value) })
    })
    parser.on('file', (name, stream, info) => {
      const chunks = []
      let size = 0
      stream.on('data', (chunk) => {
        size += chunk.length
        chunks.push(chunk)
      })
      stream.on('limit', () => refuse(tooLarge(fileLimit)))
      stream.on('end', () => {
        parts.push({ name, filename: info.filename ?? null, content_type: info.mimeType, size })
        if (!stream.truncated) files.push({ name, filename: info.filename ?? '', contentType: info.mimeType, bytes: Buffer.concat(chunks) })
      })
    })
    parser.on('filesLimit', () => refuse(new HttpError(400, `at most ${maxFiles} file parts`)))
    parser.on('fieldsLimit', () => refuse(new HttpError(400, `at most ${maxFields} fields`)))
    parser.on('error', (error) => reject(new HttpError(400, `malformed multipart body: ${error.message}`)))
    parser.on('close', () => (refusal ? reject(refusal) : resolve({ fields, files, parts })))
    const aborted = () => reject(new HttpError(400, 'request aborted'))
    req.on('error', aborted)
    req.on('close', aborted)
    let received = 0
    req.on('data', (chunk) => {
      received += chunk.length
      if (received > hardLimit) {
        req.unpipe(parser)
        reject(tooLarge(fileLimit))
      }
    })
    req.pipe(parser)
  })

// The last component of a client's file name; "file" when nothing is left.
const baseName = (filename) => filename.split(/[\\/]/).pop().slice(0, 255) || 'file'

// A PDF's page count, as far as its page objects can be counted without parsing it.
const pdfPageCount = (pdf) => Math.min(Math.max(pdf.toString('latin1').match(/\/Type\s*\/Page(?![a-zA-Z])/g)?.length ?? 0, 1), 1000)

const signature = (secret, key, expires) => crypto.createHmac('sha256', secret).update(`${key}\n${expires}`).digest('hex')

// An upload is served with the type its uploader declared, so a browser must neither guess
// another type nor show a document of its own (an HTML upload would run as a page of this
// service): only media and PDF open in place, everything else downloads.
const INLINE_TYPE = /^(image|audio|video)\/|^application\/pdf$/i

export const servedFileHeaders = (contentType) => ({
  'x-content-type-options': 'nosniff',
  ...(INLINE_TYPE.test(contentType ?? '') ? {} : { 'content-disposition': 'attachment' }),
})

export const fileSigner = (secret, origin) => (key, seconds = PRESIGN_SECONDS) => {
  const expires = Math.floor(Date.now() / 1000) + seconds
  const path = key.split('/').map(encodeURIComponent).join('/')
  return `${origin()}/files/${path}?expires=${expires}&signature=${signature(secret, key, expires)}`
}

export const register = (router, service) => {
  const { store } = service

  const upload = (segment, partName) => async (ctx) => {
    const { board } = store.boardFor(ctx.user.id, ctx.params.id, 'editor')
    const { files } = await ctx.multipart({ fileLimit: service.settings.uploadLimit })
    const part = files.find((file) => file.name === partName) ?? fail(400, `missing file part "${partName}"`)
    const filename = baseName(part.filename)
    if (segment === 'pdf') {
      if (!part.bytes.subarray(0, 5).equals(Buffer.from('%PDF-'))) fail(400, 'not a PDF document')
      const sourceKey = store.putFile(`${board.id}/pdf`, { filename, contentType: part.contentType, bytes: part.bytes, boardId: board.id })
      const docId = crypto.randomUUID()
      const pageCount = pdfPageCount(part.bytes)
      store.db.pdf_documents[docId] = { board_id: board.id, source_key: sourceKey, page_count: pageCount }
      store.save()
      return json({
        docId,
        pageCount,
        pageWidth: 595,
        pageHeight: 842,
        pageSvgUrlTemplate: `/pdf/${docId}/{n}.svg`,
        sourceObjectKey: sourceKey,
        sourceName: filename,
      })
    }
    const key = store.putFile(`${board.id}/${segment}`, { filename, contentType: part.contentType, bytes: part.bytes, boardId: board.id })
    const url = service.signedFileUrl(key)
    return json({ object_key: key, url, presigned_url: url, filename, content_type: part.contentType, size: part.bytes.length })
  }
  for (const [segment, partName] of Object.entries(UPLOAD_PARTS)) {
    router.add('POST', `/boards/:id/${segment}`, upload(segment, partName))
  }

  router.add('POST', '/users/:id/profile-picture', async (ctx) => {
    if (ctx.params.id !== ctx.user.id) fail(403, 'only the user may change their picture')
    const { files } = await ctx.multipart({ fileLimit: service.settings.uploadLimit })
    const part = files.find((file) => file.name === 'profile_picture') ?? fail(400, 'missing file part "profile_picture"')
    if (!part.contentType.startsWith('image/')) fail(400, 'a profile picture must be an image')
    const previous = ctx.user.profile_picture_key
    ctx.user.profile_picture_key = store.putFile(`avatars/${ctx.user.id}`, { filename: baseName(part.filename), contentType: part.contentType, bytes: part.bytes })
    if (previous) store.deleteFile(previous)
    store.save()
    return json({ profile_picture_url: service.publicFileUrl(ctx.user.profile_picture_key) })
  })

  router.add('GET', '/boards/:id/files/presign', (ctx) => {
    const { board } = store.boardFor(ctx.user.id, ctx.params.id, 'viewer')
    const key = ctx.query.get('key') ?? fail(400, 'query "key" is required')
    if (store.file(key)?.board_id !== board.id) fail(404, 'no such file on this board')
    return json({ url: service.signedFileUrl(key), expires_in: PRESIGN_SECONDS })
  })

  // Presigned addresses carry their own permission: no bearer token here.
  router.add('GET', '/files/*key', (ctx) => {
    const { key } = ctx.params
    const expires = integerQuery(ctx.query, 'expires', { min: 0 })
    const given = Buffer.from(ctx.query.get('signature') ?? '', 'utf8')
    const wanted = Buffer.from(signature(service.secret, key, expires), 'utf8')
    if (given.length !== wanted.length || !crypto.timingSafeEqual(given, wanted)) fail(403, 'invalid signature')
    if (expires < Date.now() / 1000) fail(403, 'address expired')
    // A board's preview is the same canned picture for every board.
    if (key.startsWith(PREVIEW_PREFIX)) return bytes(canned('board.png'), 'image/png', 200, servedFileHeaders('image/png'))
    const file = store.file(key) ?? fail(404, 'no such file')
    return bytes(store.fileBytes(key), file.content_type, 200, servedFileHeaders(file.content_type))
  }, { auth: false })

  router.add('GET', '/pdf/:doc/:page', (ctx) => {
    if (!Object.hasOwn(store.db.pdf_documents, ctx.params.doc)) fail(404, 'no such document')
    const document = store.db.pdf_documents[ctx.params.doc]
    const page = /^(\d{1,4})\.svg$/.exec(ctx.params.page)?.[1]
    if (page === undefined || Number(page) >= document.page_count) fail(404, 'no such page')
    return bytes(canned('pdf-page.svg'), 'image/svg+xml')
  }, { auth: false })
}
