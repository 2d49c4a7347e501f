// The service's records in its data folder:
//   db.json          users, tokens, projects, boards and what the calls record
//   boards/<id>/     each board's document and logs (board_state.mjs)
//   files/<key>      stored files by object key
// A data folder without db.json is filled from the seed file.
import crypto from 'node:crypto'
import fs from 'node:fs'
import path from 'node:path'

import { BoardState, writeAtomically } from './board_state.mjs'
import { seedDocument } from './document.mjs'
import { fail } from './http.mjs'

export const ROLE_RANK = { viewer: 1, editor: 2, owner: 3 }

export const newId = () => crypto.randomUUID()

export class Store {
  constructor(dataDir) {
    this.dataDir = dataDir
    this.dbFile = path.join(dataDir, 'db.json')
    this.boardStates = new Map()
  }

  static open(dataDir, seedFile) {
    fs.mkdirSync(dataDir, { recursive: true })
    const store = new Store(dataDir)
    if (fs.existsSync(store.dbFile)) {
      store.db = JSON.parse(fs.readFileSync(store.dbFile, 'utf8'))
    } else {
      store.seed(JSON.parse(fs.readFileSync(seedFile, 'utf8')))
    }
    return store
  }

  save() {
    writeAtomically(this.dbFile, JSON.stringify(this.db))
  }

  seed(seed) {
    this.db = {
      server_settings: seed.server_settings,
      users: {},
      tokens: {},
      projects: {},
      boards: {},
      files: {},
      pdf_documents: {},
      support_reports: [],
    }
    // The seed holds each password as stored (salt and scrypt hash): hashing three passwords
    // would cost every start of the service, and every test starts one, a third of a second.
    for (const user of seed.users) {
      this.db.users[user.id] = { ...user, profile_picture_key: null, preferences: { recent: [], custom: [] } }
    }
    for (const project of seed.projects) {
      this.db.projects[project.id] = { favorite_by: [], statuses: [], tags: [], ...project }
    }
    for (const { document, snapshot, ...board } of seed.boards) {
      const state = this.createBoard(board, seedDocument(document.entities))
      if (snapshot) state.materialiseSnapshot()
    }
    this.save()
  }

  // ---- users and tokens ----

  user(id) {
    return Object.hasOwn(this.db.users, id) ? this.db.users[id] : null
  }

  userByEmail(email) {
    const wanted = email.trim().toLowerCase()
    return Object.values(this.db.users).find((user) => user.email.toLowerCase() === wanted) ?? null
  }

  issueToken(userId) {
    const token = crypto.randomBytes(32).toString('base64url')
    this.db.tokens[token] = { user_id: userId, created_at: new Date().toISOString() }
    this.save()
    return token
  }

  userForToken(token) {
    const entry = Object.hasOwn(this.db.tokens, token) ? this.db.tokens[token] : null
    return entry ? this.user(entry.user_id) : null
  }

  // ---- projects and boards ----

  // Turns the user's favourite mark on a project or board over; the new mark.
  toggleFavorite(record, userId) {
    const marked = record.favorite_by.includes(userId)
    record.favorite_by = marked ? record.favorite_by.filter((id) => id !== userId) : [...record.favorite_by, userId]
    this.save()
    return !marked
  }

  project(id) {
    return Object.hasOwn(this.db.projects, id) ? this.db.projects[id] : null
  }

  board(id) {
    return Object.hasOwn(this.db.boards, id) ? this.db.boards[id] : null
  }

  // The board and the user's role on it: 404 for a board that does not exist, 403 for a role
  // below `minRole`.
  boardFor(userId, boardId, minRole) {
    const board = this.board(boardId) ?? fail(404, 'no such board')
    const role = this.roleOf(board, userId)
    if (role === null) fail(403, 'no access to this board')
    if (ROLE_RANK[role] < ROLE_RANK[minRole]) fail(403, `this needs the ${minRole} role`)
    return { board, role }
  }

  roleOf(board, userId) {
    if (board.owner_id === userId) return 'owner'
    if (Object.hasOwn(board.members, userId)) return board.members[userId]
    return board.link_access === 'none' ? null : board.link_access
  }

  // Boards the user owns or is a member of (a board open by link is not listed).
  boardsOf(userId) {
    return Object.values(this.db.boards).filter((board) => board.owner_id === userId || Object.hasOwn(board.members, userId))
  }

  // Projects the user owns or holds a listed board in.
  projectsOf(userId) {
    const holding = new Set(this.boardsOf(userId).map((board) => board.project_id))
    return Object.values(this.db.projects).filter((project) => project.owner_id === userId || holding.has(project.id))
  }

  createBoard(fields, doc) {
    const board = {
      created_at: new Date().toISOString(),
      visibility: 'private',
      grid_type: 'lines',
      background_color: '#f5f5f5',
      link_access: 'none',
      members: {},
      favorite_by: [],
      embed_token: null,
      views: {},
      voting: null,
      ...fields,
    }
    this.db.boards[board.id] = board
    const state = BoardState.create(this.boardDir(board.id), board, () => this.save(), doc)
    this.boardStates.set(board.id, state)
    return state
  }

  deleteBoard(id) {
    delete this.db.boards[id]
    this.boardStates.delete(id)
    for (const [key, file] of Object.entries(this.db.files)) {
      if (file.board_id === id) this.deleteFile(key)
    }
    this.save()
    fs.rmSync(this.boardDir(id), { recursive: true, force: true })
  }

  boardDir(id) {
    return path.join(this.dataDir, 'boards', id)
  }

  // The board's document and logs, loaded on first use.
  boardState(id) {
    let state = this.boardStates.get(id)
    if (!state) {
      state = BoardState.load(this.boardDir(id), this.db.boards[id], () => this.save())
      this.boardStates.set(id, state)
    }
    return state
  }

  // ---- stored files ----

  // Stores bytes under a new key "<prefix>/<uuid><extension of the file name>".
  putFile(prefix, { filename, contentType, bytes, boardId = null }) {
    const extension = /\.[A-Za-z0-9]{1,8}$/.exec(filename)?.[0].toLowerCase() ?? ''
    const key = `${prefix}/${newId()}${extension}`
    const file = this.filePath(key)
    fs.mkdirSync(path.dirname(file), { recursive: true })
    fs.writeFileSync(file, bytes)
    this.db.files[key] = { board_id: boardId, filename, content_type: contentType, size: bytes.length, created_at: new Date().toISOString() }
    this.save()
    return key
  }

  file(key) {
    return Object.hasOwn(this.db.files, key) ? this.db.files[key] : null
  }

  fileBytes(key) {
    return fs.readFileSync(this.filePath(key))
  }

  deleteFile(key) {
    delete this.db.files[key]
    fs.rmSync(this.filePath(key), { force: true })
  }

  // Keys are made by putFile, never taken from a request unchecked: a key that is not in
  // the files table never reaches this.
  filePath(key) {
    return path.join(this.dataDir, 'files', ...key.split('/'))
  }
}
