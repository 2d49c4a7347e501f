// A board's shared document: built from seed entities, checked updates, and read back as a
// snapshot of component records.
//
// Layout: root maps "meta" ({"schema_version"}) and "entities" (decimal wire id -> entity map
// {"alive", "components"}); a component instance is {"alive", "mode", ...}: "field_lww" keeps
// the record's members in "fields", "opaque" the whole record in "value", "crdt_text" its box
// fields in "fields" and its text as "block" elements in the XML fragment "content".
import * as Y from 'yjs'

const SCHEMA_VERSION = 2

// Writes a live entity into the root map "entities" as a client writes a new one, every
// component record stored member by member.
export const writeEntity = (root, id, records) => {
  const entityMap = new Y.Map()
  root.set(String(id), entityMap)
  entityMap.set('alive', true)
  const components = new Y.Map()
  entityMap.set('components', components)
  for (const record of records) {
    const instance = new Y.Map()
    components.set(record.type, instance)
    instance.set('alive', true)
    instance.set('mode', 'field_lww')
    const fields = new Y.Map()
    instance.set('fields', fields)
    for (const key of Object.keys(record).sort()) {
      if (key !== 'type') fields.set(key, record[key])
    }
  }
}

// A new document holding the given entities ({"id", "components": [records]}).
export const seedDocument = (entities, schemaVersion = SCHEMA_VERSION) => {
  const doc = new Y.Doc()
  doc.transact(() => {
    doc.getMap('meta').set('schema_version', schemaVersion)
    const root = doc.getMap('entities')
    for (const entity of entities) writeEntity(root, entity.id, entity.components)
  })
  return doc
}

export const schemaVersion = (doc) => doc.getMap('meta').get('schema_version')

// The document after `update`, built beside `doc`, which stays as it was. Throws when the
// update does not decode or depends on changes the document does not have (Yjs would keep
// such an update pending instead of applying it).
export const applyChecked = (doc, update) => {
  const next = new Y.Doc()
  Y.applyUpdate(next, Y.encodeStateAsUpdate(doc))
  Y.applyUpdate(next, update)
  if (next.store.pendingStructs !== null || next.store.pendingDs !== null) {
    throw new Error('update depends on changes the document does not have')
  }
  return next
}

// Applies `update` to `doc` itself, for a commit: copying the document for every commit would
// make each one cost as much as the whole board. Throws as applyChecked does; `doc` is then
// left part-applied and must be built again from what it was made of.
export const applyInPlace = (doc, update) => {
  Y.applyUpdate(doc, update)
  if (doc.store.pendingStructs !== null || doc.store.pendingDs !== null) {
    throw new Error('update depends on changes the document does not have')
  }
}

// A document from one full update, refusing updates that do not apply cleanly.
export const documentFromUpdate = (update) => applyChecked(new Y.Doc(), update)

// ---- snapshot: the document read back as {"entities": [{"id", "components"}]} ----

const shape = (detail) => new Error(`unexpected document shape: ${detail}`)

const plainJson = (value) => {
  if (value === undefined) throw new Error('a value has no JSON form (undefined)')
  if (value instanceof Uint8Array) throw new Error('a value has no JSON form (bytes)')
  if (value instanceof Y.AbstractType) throw new Error('a value is a shared type, not a plain value')
  if (typeof value === 'number' && !Number.isFinite(value)) throw new Error('a number is not finite')
  if (typeof value === 'bigint') {
    if (value > BigInt(Number.MAX_SAFE_INTEGER) + 1n || value < -(BigInt(Number.MAX_SAFE_INTEGER) + 1n)) {
      throw new Error(`integer ${value} is beyond 2^53`)
    }
    return Number(value)
  }
  if (Array.isArray(value)) return value.map(plainJson)
  if (value !== null && typeof value === 'object') {
    return Object.fromEntries(Object.entries(value).map(([key, v]) => [key, plainJson(v)]))
  }
  return value
}

// Entries by key in the byte order of the keys' UTF-8 form.
const byKey = ([a], [b]) => Buffer.compare(Buffer.from(a), Buffer.from(b))

const sortedByKey = (object) => Object.fromEntries(Object.entries(object).sort(byKey))

const jsonAttribute = (element, name) => {
  const text = element.getAttribute(name)
  if (text === undefined || text === null) return {}
  const value = JSON.parse(text)
  if (value === null || typeof value !== 'object' || Array.isArray(value)) throw new Error(`attribute ${name} is not an object`)
  return value
}

const BLOCK_KINDS = new Set(['paragraph', 'bullet', 'numbered'])

// The structural text blocks back in the record's "blocks" form: paragraphs, and runs of
// list items of one kind gathered into one list.
const legacyBlocks = (content) => {
  const blocks = []
  let list = null
  for (const child of content.toArray()) {
    if (!(child instanceof Y.XmlElement) || child.nodeName !== 'block') throw shape('text content holds something other than a block')
    const kind = child.getAttribute('kind')
    if (!BLOCK_KINDS.has(kind)) throw shape('block kind')
    const indent = Number(child.getAttribute('indent') ?? 0)
    const text = child.toArray()[0]
    if (!(text instanceof Y.XmlText)) throw shape('block without text')
    const spans = text.toDelta().map((chunk) => {
      if (typeof chunk.insert !== 'string') throw shape('inline embed')
      const attributes = Object.fromEntries(
        Object.entries(chunk.attributes ?? {}).filter(([, v]) => v !== null && v !== false).map(([k, v]) => [k, plainJson(v)]))
      return { text: chunk.insert, ...attributes }
    })
    if (spans.length === 0) spans.push({ text: '' })
    const extra = jsonAttribute(child, 'varkel-extra')
    if (kind === 'paragraph') {
      list = null
      blocks.push({ ...extra, type: 'paragraph', spans })
      continue
    }
    const listType = kind === 'bullet' ? 'bulletList' : 'numberedList'
    if (list === null || list.type !== listType) {
      list = { ...jsonAttribute(child, 'varkel-group-extra'), type: listType, items: [] }
      blocks.push(list)
    }
    list.items.push({ ...extra, spans, ...(indent > 0 ? { indentLevel: indent } : {}) })
  }
  return blocks
}

const componentRecord = (type, instance) => {
  if (!(instance instanceof Y.Map)) throw shape('component instance not a map')
  const alive = instance.get('alive')
  if (typeof alive !== 'boolean') throw shape('missing or non-bool alive')
  if (!alive) return null
  const mode = instance.get('mode')
  const fieldsOf = () => {
    const fields = instance.get('fields')
    if (!(fields instanceof Y.Map)) return {}
    return Object.fromEntries([...fields.entries()].map(([key, value]) => [key, plainJson(value)]))
  }
  if (mode === 'field_lww') return { type, ...fieldsOf() }
  if (mode === 'opaque') {
    const value = plainJson(instance.get('value'))
    if (value === null || typeof value !== 'object' || value.type !== type) throw shape(`opaque component "type" differs from ${type}`)
    return value
  }
  if (mode === 'crdt_text') {
    const legacy = instance.get('legacy_projection_v1')
    if (typeof legacy === 'string') return JSON.parse(legacy)
    if (instance.get('content_version') !== 1) throw shape('unsupported content_version')
    const content = instance.get('content')
    if (!(content instanceof Y.XmlFragment)) throw shape('structural text without content')
    return { type, ...fieldsOf(), blocks: legacyBlocks(content) }
  }
  throw shape('unknown component mode')
}

// The live entities in ascending id order, each with its live components in ascending type
// order; the first malformed entity or component fails the whole snapshot.
export const documentSnapshot = (doc) => {
  const entities = []
  for (const [key, entity] of doc.getMap('entities').entries()) {
    if (!/^(0|[1-9]\d*)$/.test(key) || !Number.isSafeInteger(Number(key))) throw new Error(`entity id ${key} is not a safe integer`)
    if (!(entity instanceof Y.Map)) throw shape('entity not a map')
    const alive = entity.get('alive')
    if (typeof alive !== 'boolean') throw shape('missing or non-bool alive')
    if (!alive) continue
    const components = entity.get('components')
    if (!(components instanceof Y.Map)) throw shape('entity missing components map')
    const records = [...components.entries()]
      .sort(byKey)
      .map(([type, instance]) => componentRecord(type, instance))
      .filter((record) => record !== null)
    entities.push({ id: Number(key), components: records.map(sortedByKey) })
  }
  entities.sort((a, b) => a.id - b.id)
  return { entities }
}
