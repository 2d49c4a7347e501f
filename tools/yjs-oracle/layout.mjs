// A Yjs peer for nested-map document layouts, driven over standard input and output like
// peer.mjs: one JSON command a line, one JSON answer a line. A layout names root maps;
// a nested map is written {"$map": {key: layout, ...}}, an XML fragment {"$xml": [node, ...]}
// with nodes {"$element": name, "attrs": {...}, "children": [node, ...]} and
// {"$text": delta}, any other JSON is a plain value.
//   {"cmd":"read","update":hex,"roots":[name,...]}   -> {"layout":{name: {"$map":...},...}}
//   {"cmd":"write","layout":{name: {"$map":...},...}} -> {"update":hex}
import * as Y from 'yjs'
import { fromHex, serveLines, toHex } from './common.mjs'

const isMap = (value) => value !== null && typeof value === 'object' && !Array.isArray(value) && '$map' in value

const put = (out, key, value) =>
  Object.defineProperty(out, key, { value, enumerable: true, writable: true, configurable: true })

const isXml = (value) => value !== null && typeof value === 'object' && !Array.isArray(value) && '$xml' in value

const xmlViewOf = (node) => {
  if (node instanceof Y.XmlText) return { $text: node.toDelta() }
  if (node instanceof Y.XmlElement) {
    return { $element: node.nodeName, attrs: node.getAttributes(), children: node.toArray().map(xmlViewOf) }
  }
  return { $type: node.constructor.name }
}

// Types are filled once they are in the document, as a peer edits them.
const fillXml = (parent, nodes) => {
  nodes.forEach((node, index) => {
    if ('$text' in node) {
      const text = new Y.XmlText()
      parent.insert(index, [text])
      text.applyDelta(node.$text)
    } else {
      const element = new Y.XmlElement(node.$element)
      parent.insert(index, [element])
      for (const [key, value] of Object.entries(node.attrs ?? {})) element.setAttribute(key, value)
      fillXml(element, node.children ?? [])
    }
  })
}

const viewOf = (value) => {
  if (value instanceof Y.XmlFragment && !(value instanceof Y.XmlElement)) {
    return { $xml: value.toArray().map(xmlViewOf) }
  }
  if (value instanceof Y.Map) {
    const out = {}
    for (const [key, v] of value.entries()) put(out, key, viewOf(v))
    return { $map: out }
  }
  if (value instanceof Y.AbstractType) return { $type: value.constructor.name }
  if (value === undefined) return { $undefined: true }
  return value
}

const fill = (target, entries) => {
  for (const [key, value] of Object.entries(entries)) {
    if (isMap(value)) fill(target.set(key, new Y.Map()), value.$map)
    else if (isXml(value)) fillXml(target.set(key, new Y.XmlFragment()), value.$xml)
    else target.set(key, value)
  }
}

const handle = (msg) => {
  switch (msg.cmd) {
    case 'read': {
      const doc = new Y.Doc()
      Y.applyUpdate(doc, fromHex(msg.update))
      const layout = {}
      for (const name of msg.roots) put(layout, name, viewOf(doc.getMap(name)))
      return { layout }
    }
    case 'write': {
      const doc = new Y.Doc()
      doc.clientID = 99
      doc.transact(() => {
        for (const [name, root] of Object.entries(msg.layout)) fill(doc.getMap(name), root.$map)
      })
      return { update: toHex(Y.encodeStateAsUpdate(doc)) }
    }
    default:
      throw new Error(`unknown command ${msg.cmd}`)
  }
}

serveLines(handle)
