// A Yjs peer driven over standard input and output, one JSON command a line, one JSON
// answer a line. Documents are numbered by the caller.
//   {"cmd":"new","doc":0,"client":7}
//   {"cmd":"edit","doc":0,"seed":1,"transactions":2}      -> {"updates":[hex,...]}
//   {"cmd":"apply","doc":0,"update":hex}                  -> {}
//   {"cmd":"state","doc":0}                               -> {"json":text,"sv":hex,"update":hex}
//   {"cmd":"diff","doc":0,"sv":hex}                       -> {"update":hex}
import * as readline from 'node:readline'
import * as Y from 'yjs'
import { fromHex, jsonText, randomEdit, rng, toHex } from './common.mjs'

const docs = new Map()

const handle = (msg) => {
  switch (msg.cmd) {
    case 'new': {
      const doc = new Y.Doc()
      doc.clientID = msg.client
      doc.getMap('m')
      docs.set(msg.doc, doc)
      return {}
    }
    case 'edit': {
      const doc = docs.get(msg.doc)
      const next = rng(msg.seed)
      const updates = []
      const listen = (update) => updates.push(toHex(update))
      doc.on('update', listen)
      for (let t = 0; t < msg.transactions; t++) {
        doc.transact(() => {
          const n = 1 + Math.floor(next() * 3)
          for (let i = 0; i < n; i++) randomEdit(doc, next)
        }, 'edit')
      }
      doc.off('update', listen)
      return { updates }
    }
    case 'apply':
      Y.applyUpdate(docs.get(msg.doc), fromHex(msg.update), 'remote')
      return {}
    case 'state': {
      const doc = docs.get(msg.doc)
      return {
        json: jsonText(doc.getMap('m')),
        sv: toHex(Y.encodeStateVector(doc)),
        update: toHex(Y.encodeStateAsUpdate(doc)),
      }
    }
    case 'diff':
      return { update: toHex(Y.encodeStateAsUpdate(docs.get(msg.doc), fromHex(msg.sv))) }
    default:
      throw new Error(`unknown command ${msg.cmd}`)
  }
}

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
