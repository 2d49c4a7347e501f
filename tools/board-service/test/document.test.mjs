// A board document read back as a snapshot of component records.
import assert from 'node:assert/strict'
import { test } from 'node:test'

import * as Y from 'yjs'

import { documentSnapshot, seedDocument } from '../src/document.mjs'

// Writes one component instance map under an entity (made when missing).
const instance = (doc, id, type, alive = true) => {
  const entities = doc.getMap('entities')
  if (!entities.has(String(id))) {
    const entity = new Y.Map()
    entities.set(String(id), entity)
    entity.set('alive', true)
    entity.set('components', new Y.Map())
  }
  const map = new Y.Map()
  entities.get(String(id)).get('components').set(type, map)
  map.set('alive', alive)
  return map
}

const block = (content, kind, runs, attributes = {}) => {
  const element = new Y.XmlElement('block')
  content.insert(content.length, [element])
  element.setAttribute('kind', kind)
  for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, value)
  const text = new Y.XmlText()
  element.insert(0, [text])
  for (const [chunk, format] of runs) text.insert(text.length, chunk, format)
}

test('entities in id order, live components in type order, each mode read back as its record', () => {
  const doc = seedDocument([
    { id: 100, components: [{ type: 'transform', position: [1, 2] }, { type: 'bounds', size: [3, 4] }] },
    { id: 9, components: [{ type: 'entity_type', entity_type: 'shape-element' }] },
  ])
  doc.transact(() => {
    const opaque = instance(doc, 10, 'sticker')
    opaque.set('mode', 'opaque')
    opaque.set('value', { type: 'sticker', emoji: '🙂', size: 2.5 })
    instance(doc, 10, 'removed', false).set('mode', 'field_lww')

    const legacy = instance(doc, 10, 'text.content')
    legacy.set('mode', 'crdt_text')
    legacy.set('legacy_projection_v1', JSON.stringify({ type: 'text.content', blocks: [{ type: 'paragraph', text: 'old' }] }))

    const structural = instance(doc, 11, 'text.content')
    structural.set('mode', 'crdt_text')
    structural.set('content_version', 1)
    const fields = new Y.Map()
    structural.set('fields', fields)
    fields.set('fontSize', 16)
    const content = new Y.XmlFragment()
    structural.set('content', content)
    block(content, 'paragraph', [['Hello ', {}], ['world', { bold: true, italic: false }]], { 'varkel-extra': '{"align":"center"}' })
    block(content, 'bullet', [['one', {}]], { 'varkel-group-extra': '{"marker":"dot"}' })
    block(content, 'bullet', [['two', {}]], { indent: '2' })
    block(content, 'numbered', [], {})

    const dead = doc.getMap('entities').get('100')
    dead.set('alive', false)
  })

  assert.deepEqual(documentSnapshot(doc), {
    entities: [
      { id: 9, components: [{ entity_type: 'shape-element', type: 'entity_type' }] },
      { id: 10, components: [
        { emoji: '🙂', size: 2.5, type: 'sticker' },
        { blocks: [{ text: 'old', type: 'paragraph' }], type: 'text.content' },
      ] },
      { id: 11, components: [{
        blocks: [
          { align: 'center', spans: [{ text: 'Hello ' }, { bold: true, text: 'world' }], type: 'paragraph' },
          { items: [{ spans: [{ text: 'one' }] }, { indentLevel: 2, spans: [{ text: 'two' }] }], marker: 'dot', type: 'bulletList' },
          { items: [{ spans: [{ text: '' }] }], type: 'numberedList' },
        ],
        fontSize: 16,
        type: 'text.content',
      }] },
    ],
  })
})

test('a malformed document fails the whole snapshot', () => {
  const cases = [
    ['an entity key that is not a number', (doc) => doc.getMap('entities').set('x1', new Y.Map())],
    ['an entity without alive', (doc) => doc.getMap('entities').set('5', new Y.Map())],
    ['an unknown mode', (doc) => instance(doc, 5, 'thing').set('mode', 'other')],
    ['an opaque value of another type', (doc) => {
      const map = instance(doc, 5, 'thing')
      map.set('mode', 'opaque')
      map.set('value', { type: 'other' })
    }],
    ['a structural text of another version', (doc) => {
      const map = instance(doc, 5, 'text.content')
      map.set('mode', 'crdt_text')
      map.set('content_version', 2)
    }],
  ]
  for (const [name, corrupt] of cases) {
    const doc = seedDocument([])
    doc.transact(() => corrupt(doc))
    assert.throws(() => documentSnapshot(doc), Error, name)
  }
})
