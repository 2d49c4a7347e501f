// A ywasm receiver driven over standard input and output, as tools/yjs-oracle/peer.mjs is:
// one JSON command a line, one JSON answer a line. Documents are numbered by the caller.
//   {"cmd":"new","doc":0,"client":7}
//   {"cmd":"apply","doc":0,"update":hex}     -> {}
//   {"cmd":"load","doc":0,"path":file}       -> {}   the update in the file applied
//   {"cmd":"state","doc":0}                  -> {"update":hex,"sv":hex}
import * as Y from 'ywasm'
import { readFileSync } from 'node:fs'
import { fromHex, serveLines, toHex } from '../yjs-oracle/common.mjs'

const docs = new Map()

const handle = (msg) => {
  switch (msg.cmd) {
    case 'new':
      docs.get(msg.doc)?.free()
      docs.set(msg.doc, new Y.YDoc({ clientID: msg.client }))
      return {}
    case 'apply':
      Y.applyUpdate(docs.get(msg.doc), fromHex(msg.update))
      return {}
    case 'load':
      Y.applyUpdate(docs.get(msg.doc), new Uint8Array(readFileSync(msg.path)))
      return {}
    case 'state': {
      const doc = docs.get(msg.doc)
      return { update: toHex(Y.encodeStateAsUpdate(doc)), sv: toHex(Y.encodeStateVector(doc)) }
    }
    default:
      throw new Error(`unknown command ${msg.cmd}`)
  }
}

serveLines(handle)
