// One board's document and logs, kept in memory and in the board's folder:
//   base.bin       the document base of the current generation (a full version-1 update)
//   updates.jsonl  every accepted document update after the base: {"seq", "client_event_id", "update"}
//   events.jsonl   the event log: one committed event a line
//   snapshot.json  the latest materialised snapshot {"seq", "etag", "state"}, when there is one
// One sequence counter numbers events and updates alike. The board record (in the store)
// holds "generation", "base_seq" (the sequence number the base covers) and
// "events_collected_through" (events up to it were collected).
import crypto from 'node:crypto'
import fs from 'node:fs'
import path from 'node:path'
import * as Y from 'yjs'

import { applyInPlace, documentFromUpdate, documentSnapshot } from './document.mjs'
import { streamFrame } from './frames.mjs'

export const PAGE_LIMIT = 2000

// A commit the document cannot take; it is refused for good.
export class CommitRefused extends Error {}

export const writeAtomically = (file, data) => {
  fs.writeFileSync(`${file}.tmp`, data)
  fs.renameSync(`${file}.tmp`, file)
}

// The records of a JSON-lines file; a torn last line (a crash in the middle of an append) is dropped.
const readLines = (file) => {
  if (!fs.existsSync(file)) return []
  const lines = fs.readFileSync(file, 'utf8').split('\n').filter((line) => line !== '')
  return lines.flatMap((line, index) => {
    try {
      return [JSON.parse(line)]
    } catch (error) {
      if (index === lines.length - 1) return []
      throw new Error(`${file}: line ${index + 1}: ${error.message}`)
    }
  })
}

// Index of the first record whose seq is above `since` (records are in ascending seq order).
const firstAfter = (records, since) => {
  let lo = 0
  let hi = records.length
  while (lo < hi) {
    const mid = (lo + hi) >>> 1
    if (records[mid].seq <= since) lo = mid + 1
    else hi = mid
  }
  return lo
}

export class BoardState {
  constructor(dir, record, saveRecord) {
    this.dir = dir
    this.record = record
    this.saveRecord = saveRecord
    this.file = (name) => path.join(dir, name)
  }

  // A new board folder whose base is `doc`, at sequence number 0 of generation 1.
  static create(dir, record, saveRecord, doc) {
    fs.mkdirSync(dir, { recursive: true })
    writeAtomically(path.join(dir, 'base.bin'), Y.encodeStateAsUpdate(doc))
    Object.assign(record, { generation: 1, base_seq: 0, events_collected_through: 0 })
    saveRecord()
    return BoardState.load(dir, record, saveRecord)
  }

  static load(dir, record, saveRecord) {
    const board = new BoardState(dir, record, saveRecord)
    board.baseBytes = new Uint8Array(fs.readFileSync(board.file('base.bin')))
    board.updates = readLines(board.file('updates.jsonl')).map((line) => ({
      seq: line.seq,
      clientEventId: line.client_event_id,
      update: new Uint8Array(Buffer.from(line.update, 'base64')),
    }))
    board.doc = board.rebuiltDocument()
    board.events = readLines(board.file('events.jsonl'))
    board.committed = new Map(board.events.filter((e) => typeof e.client_event_id === 'string').map((e) => [e.client_event_id, e.seq]))
    board.head = Math.max(record.base_seq, record.events_collected_through, board.events.at(-1)?.seq ?? 0, board.updates.at(-1)?.seq ?? 0)
    const snapshotFile = board.file('snapshot.json')
    board.snapshot = fs.existsSync(snapshotFile) ? JSON.parse(fs.readFileSync(snapshotFile, 'utf8')) : null
    return board
  }

  // The document from its base and the updates committed since.
  rebuiltDocument() {
    const doc = documentFromUpdate(this.baseBytes)
    for (const { update } of this.updates) Y.applyUpdate(doc, update)
    return doc
  }

  get generation() {
    return this.record.generation
  }

  // The lowest sequence number the event log still holds; one past the head when it holds none.
  get minEventSeq() {
    return this.events.length > 0 ? this.events[0].seq : this.head + 1
  }

  eventsPage(since, limit) {
    const start = firstAfter(this.events, since)
    return this.events.slice(start, start + limit)
  }

  // The update stream after `since` for a client of generation `generation`: null when that
  // client must load the board again (another generation, or a position this generation
  // cannot continue from).
  updatesPage(since, generation, limit) {
    if (generation !== this.record.generation || since < this.record.base_seq || since > this.head) return null
    const start = firstAfter(this.updates, since)
    const page = this.updates.slice(start, start + limit)
    const hasMore = start + page.length < this.updates.length
    const frames = Buffer.concat(page.map((u) => this.frame(u)))
    return { frames, hasMore, next: hasMore ? page.at(-1).seq : this.head }
  }

  frame({ seq, clientEventId, update }) {
    return streamFrame({ seq, word: this.record.generation, clientEventId, update })
  }

  // The sequence number a commit of this client event id got, if the log still holds it.
  committedSeq(clientEventId) {
    return clientEventId === null ? undefined : this.committed.get(clientEventId)
  }

  // Records one commit under the next sequence number.
  commit({ eventType, payload, clientEventId, sessionId, userId, update }) {
    if (update !== null) {
      try {
        applyInPlace(this.doc, update)
      } catch (error) {
        this.doc = this.rebuiltDocument()
        throw new CommitRefused(`update refused: ${error.message}`)
      }
    }
    const seq = this.head + 1
    const event = {
      seq,
      type: 'commit',
      event_type: eventType,
      payload,
      client_event_id: clientEventId,
      session_id: sessionId,
      user_id: userId,
      created_at: new Date().toISOString(),
    }
    if (update !== null) {
      const line = { seq, client_event_id: clientEventId, update: Buffer.from(update).toString('base64') }
      fs.appendFileSync(this.file('updates.jsonl'), `${JSON.stringify(line)}\n`)
      this.updates.push({ seq, clientEventId, update })
    }
    fs.appendFileSync(this.file('events.jsonl'), `${JSON.stringify(event)}\n`)
    this.events.push(event)
    if (clientEventId !== null) this.committed.set(clientEventId, seq)
    this.head = seq
    return event
  }

  // Drops the events up to `through` (at most the head), as a service collecting old events would.
  collectEvents(through) {
    const limit = Math.min(through, this.head)
    const collected = this.events.slice(0, firstAfter(this.events, limit))
    for (const event of collected) this.committed.delete(event.client_event_id)
    this.events = this.events.slice(collected.length)
    writeAtomically(this.file('events.jsonl'), this.events.map((e) => `${JSON.stringify(e)}\n`).join(''))
    this.record.events_collected_through = Math.max(this.record.events_collected_through, limit)
    this.saveRecord()
    return limit
  }

  // Compacts: the current document becomes the base of a new generation at the head, and the
  // updates before it are dropped, so clients of the old generation must load the board again.
  bumpGeneration() {
    this.baseBytes = Y.encodeStateAsUpdate(this.doc)
    writeAtomically(this.file('base.bin'), this.baseBytes)
    writeAtomically(this.file('updates.jsonl'), '')
    this.updates = []
    this.record.generation += 1
    this.record.base_seq = this.head
    this.saveRecord()
    return this.record.generation
  }

  // The document as a snapshot at the head, which becomes the board's latest snapshot.
  materialiseSnapshot() {
    const state = documentSnapshot(this.doc)
    const digest = crypto.createHash('sha256').update(JSON.stringify({ seq: this.head, state })).digest('hex')
    this.snapshot = { seq: this.head, etag: `"${this.head}-${digest.slice(0, 16)}"`, state }
    writeAtomically(this.file('snapshot.json'), JSON.stringify(this.snapshot))
    return this.snapshot
  }
}
