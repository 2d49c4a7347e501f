// A Yjs peer driven over standard input and output, one JSON command a line, one JSON
// answer a line. Documents are numbered by the caller.
//   {"cmd":"new","doc":0,"client":7}
//     with "declared":false the document declares its types only when "state" reads them
//   {"cmd":"edit","doc":0,"seed":1,"transactions":2}      -> {"updates":[hex,...]}
//   {"cmd":"ops","doc":0,"transactions":[[op,...],...]}    -> {"updates":[hex,...]}
//     op: {"op":"set","path":[key,...],"key":k,"value":any}
//         {"op":"map","path":[...],"key":k,"entries":[[k,{"value":any}|{"map":entries}],...]}
//         {"op":"delete","path":[...],"key":k}
//         {"op":"splice","path":[...],"key":k,"index":i,"length":n}: removes n children (or
//         characters) of the sequence type under k
//         {"op":"insert","path":[...],"key":k,"block":b,"index":i,"text":t} and
//         {"op":"format","path":[...],"key":k,"block":b,"index":i,"length":n,"attrs":{...}}:
//         in the XML text of block b of the fragment under k
//     with any as the hex of a plain value in the tagged binary form (or "json" in place of
//     "value": the value as JSON), and path the keys from the root map to the nested map
//     the op changes; the root is "m" unless the op names another in "root"
//   {"cmd":"tedit","doc":0,"seed":1,"transactions":2}     -> {"updates":[hex,...],"ops":[[op,...],...]}
//   {"cmd":"tops","doc":0,"transactions":[[op,...],...]}   -> {"updates":[hex,...]}
//     text ops as applyTextOp of common.mjs takes them
//   {"cmd":"apply","doc":0,"update":hex}                  -> {"updates":[hex,...]}
//     the updates of the local transactions the update caused (formatting cleanup)
//   {"cmd":"state","doc":0}                               -> {"json":text,"sv":hex,"update":hex,"pending":bool,
//                                                             "text":delta,"blocks":[delta,...],"xml":text}
//   {"cmd":"diff","doc":0,"sv":hex}                       -> {"update":hex}
//   {"cmd":"merge","updates":[hex,...]}                   -> {"update":hex}
//     the updates merged without a document
//   {"cmd":"session","seed":1,"clients":[id,...],"steps":60,"only":"text"|"xml","basic_plane":true}
//                                                         -> {"updates":[hex,...]}
//     peers of those clients edit formatted text concurrently and exchange their updates
//     in random order; every update any of them emitted, cleanups included, in the order
//     emitted; with "basic_plane", no text typed beyond the basic plane
import * as Y from 'yjs'
import * as decoding from 'lib0/decoding'
import { applyTextOp, fromHex, jsonText, randomEdit, randomTextOp, rng, serveLines, textState, toHex } from './common.mjs'

const docs = new Map()

const readValue = (hex) => decoding.readAny(decoding.createDecoder(fromHex(hex)))

const valueOf = (v) => ('json' in v ? v.json : readValue(v.value))

const prelim = (entries) =>
  new Y.Map(entries.map(([key, v]) => [key, v.map ? prelim(v.map) : valueOf(v)]))

const applyOp = (doc, op) => {
  let target = doc.getMap(op.root ?? 'm')
  for (const key of op.path) target = target.get(key)
  if (op.op === 'set') target.set(op.key, valueOf(op))
  else if (op.op === 'map') target.set(op.key, prelim(op.entries))
  else if (op.op === 'delete') target.delete(op.key)
  else if (op.op === 'splice') target.get(op.key).delete(op.index, op.length)
  else if (op.op === 'insert') target.get(op.key).get(op.block).get(0).insert(op.index, op.text)
  else if (op.op === 'format') target.get(op.key).get(op.block).get(0).format(op.index, op.length, op.attrs)
  else throw new Error(`unknown op ${op.op}`)
}

// Runs f and returns the updates the document emitted meanwhile.
const collect = (doc, f, onlyLocal = false) => {
  const updates = []
  const listen = (update, origin, d, tr) => {
    if (!onlyLocal || tr.local) updates.push(toHex(update))
  }
  doc.on('update', listen)
  try {
    f()
  } finally {
    doc.off('update', listen)
  }
  return updates
}

const newDoc = (client, declared = true) => {
  const doc = new Y.Doc()
  doc.clientID = client
  if (declared) {
    doc.getMap('m')
    doc.getText('t')
    doc.getXmlFragment('x')
  }
  return doc
}

// Peers that edit and receive one another's updates late and out of order, until all
// have received everything.
const session = ({ seed, clients, steps, only, basic_plane: basicPlane = false }) => {
  const next = rng(seed)
  const peers = clients.map((client) => ({ doc: newDoc(client), inbox: [] }))
  const log = []
  const broadcast = (from, updates) => {
    for (const update of updates) {
      log.push(update)
      peers.forEach((peer, p) => p !== from && peer.inbox.push(update))
    }
  }
  const deliver = (p) => {
    const { doc, inbox } = peers[p]
    const [update] = inbox.splice(Math.floor(next() * inbox.length), 1)
    broadcast(p, collect(doc, () => Y.applyUpdate(doc, fromHex(update), 'remote'), true))
  }
  for (let step = 0; step < steps; step++) {
    const p = Math.floor(next() * peers.length)
    const { doc, inbox } = peers[p]
    if (next() < 0.45 || inbox.length === 0) {
      broadcast(p, collect(doc, () => {
        for (let t = 1 + Math.floor(next() * 2); t > 0; t--) {
          doc.transact(() => {
            for (let n = 1 + Math.floor(next() * 3); n > 0; n--) applyTextOp(doc, randomTextOp(doc, next, only, basicPlane))
          }, 'edit')
        }
      }))
    } else {
      deliver(p)
    }
  }
  while (peers.some((peer) => peer.inbox.length > 0)) {
    peers.forEach((peer, p) => { while (peer.inbox.length > 0) deliver(p) })
  }
  return { updates: log }
}

const handle = (msg) => {
  switch (msg.cmd) {
    case 'new':
      docs.set(msg.doc, newDoc(msg.client, msg.declared ?? true))
      return {}
    case 'edit': {
      const doc = docs.get(msg.doc)
      const next = rng(msg.seed)
      return {
        updates: collect(doc, () => {
          for (let t = 0; t < msg.transactions; t++) {
            doc.transact(() => {
              const n = 1 + Math.floor(next() * 3)
              for (let i = 0; i < n; i++) randomEdit(doc, next)
            }, 'edit')
          }
        }),
      }
    }
    case 'ops': {
      const doc = docs.get(msg.doc)
      return {
        updates: collect(doc, () => {
          for (const ops of msg.transactions) doc.transact(() => ops.forEach((op) => applyOp(doc, op)), 'ops')
        }),
      }
    }
    case 'tedit': {
      const doc = docs.get(msg.doc)
      const next = rng(msg.seed)
      const ops = []
      const updates = collect(doc, () => {
        for (let t = 0; t < msg.transactions; t++) {
          const list = []
          doc.transact(() => {
            for (let n = 1 + Math.floor(next() * 3); n > 0; n--) {
              const op = randomTextOp(doc, next)
              applyTextOp(doc, op)
              list.push(op)
            }
          }, 'edit')
          ops.push(list)
        }
      })
      return { updates, ops }
    }
    case 'tops': {
      const doc = docs.get(msg.doc)
      return {
        updates: collect(doc, () => {
          for (const ops of msg.transactions) doc.transact(() => ops.forEach((op) => applyTextOp(doc, op)), 'ops')
        }),
      }
    }
    case 'apply': {
      const doc = docs.get(msg.doc)
      return { updates: collect(doc, () => Y.applyUpdate(doc, fromHex(msg.update), 'remote'), true) }
    }
    case 'state': {
      const doc = docs.get(msg.doc)
      return {
        json: jsonText(doc.getMap('m')),
        sv: toHex(Y.encodeStateVector(doc)),
        update: toHex(Y.encodeStateAsUpdate(doc)),
        pending: doc.store.pendingStructs !== null || doc.store.pendingDs !== null,
        ...textState(doc),
      }
    }
    case 'session':
      return session(msg)
    case 'diff':
      return { update: toHex(Y.encodeStateAsUpdate(docs.get(msg.doc), fromHex(msg.sv))) }
    case 'merge':
      return { update: toHex(Y.mergeUpdates(msg.updates.map(fromHex))) }
    default:
      throw new Error(`unknown command ${msg.cmd}`)
  }
}

serveLines(handle)
