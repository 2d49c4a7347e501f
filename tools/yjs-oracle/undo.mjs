// Scripted undo sessions on a Yjs peer, one JSON command a line in, one JSON answer out.
//   {"client":1,"scope":"m"|"t","timeout":500,"steps":[step,...]}
//     -> {"results":[bool,...],"json":{"m":...,"t":delta},"update":hex}
//   steps (local ones under the tracked origin "local"):
//     {"op":"set","key":k,"value":int}     {"op":"delete","key":k}
//     {"op":"insert","index":i,"text":s}   {"op":"remove","index":i,"length":n}
//     {"op":"format","index":i,"length":n,"attrs":{...}}
//     {"op":"nest","key":k,"entries":{k:int,...}}  a nested map under the key
//     {"op":"nested_set","parent":k,"key":k,"value":int}
//     {"op":"remote_set","key":k,"value":int}   a peer (client 1000) writes the key
//     {"op":"remote_insert","index":i,"text":s}
//     {"op":"undo"} {"op":"redo"} {"op":"stop"} {"op":"tick","ms":n}
//   results: for each undo and redo, whether it changed the document.

// The manager reads the wall clock, taken when its modules load; the script moves it.
let now = 1000
Date.now = () => now
const Y = await import('yjs')
const { serveLines, toHex } = await import('./common.mjs')

const run = (script) => {
  now = 1000
  const doc = new Y.Doc()
  doc.clientID = script.client
  const map = doc.getMap('m')
  const text = doc.getText('t')
  const undo = new Y.UndoManager(script.scope === 'm' ? map : text, {
    trackedOrigins: new Set(['local']),
    captureTimeout: script.timeout
  })
  const remote = (edit) => {
    const peer = new Y.Doc()
    peer.clientID = 1000
    Y.applyUpdate(peer, Y.encodeStateAsUpdate(doc))
    edit(peer)
    Y.applyUpdate(doc, Y.encodeStateAsUpdate(peer, Y.encodeStateVector(doc)), 'remote')
  }
  const local = (edit) => doc.transact(edit, 'local')
  const results = []
  for (const step of script.steps) {
    switch (step.op) {
      case 'set': local(() => map.set(step.key, step.value)); break
      case 'delete': local(() => map.delete(step.key)); break
      case 'nest': local(() => map.set(step.key, new Y.Map(Object.entries(step.entries)))); break
      case 'nested_set': local(() => map.get(step.parent).set(step.key, step.value)); break
      case 'insert': local(() => text.insert(step.index, step.text)); break
      case 'remove': local(() => text.delete(step.index, step.length)); break
      case 'format': local(() => text.format(step.index, step.length, step.attrs)); break
      case 'remote_set': remote((peer) => peer.getMap('m').set(step.key, step.value)); break
      case 'remote_insert': remote((peer) => peer.getText('t').insert(step.index, step.text)); break
      case 'undo': results.push(undo.undo() !== null); break
      case 'redo': results.push(undo.redo() !== null); break
      case 'stop': undo.stopCapturing(); break
      case 'tick': now += step.ms; break
      default: throw new Error(`unknown step ${step.op}`)
    }
  }
  return { results, json: { m: map.toJSON(), t: text.toDelta() }, update: toHex(Y.encodeStateAsUpdate(doc)) }
}

serveLines(run)
