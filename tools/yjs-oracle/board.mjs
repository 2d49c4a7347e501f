// Writes a board-shaped document, as Yjs encodes it, to standard output: 10,000 entities in
// the board's layout, each with one "field_lww" transform component of five fields. The
// document is written by layout.mjs, so that it has the layout the peers write.
// Run: node board.mjs > board.bin
import { execFileSync } from 'node:child_process'
import { fileURLToPath } from 'node:url'
import { fromHex } from './common.mjs'

const ENTITIES = 10000

const entities = {}
for (let id = 1; id <= ENTITIES; id++) {
  const fields = { x: (id * 37) % 4000, y: (id * 53) % 3000, rotation: (id % 360) / 4, scale_x: 1, scale_y: 1 + (id % 3) / 2 }
  const transform = { $map: { alive: true, mode: 'field_lww', fields: { $map: fields } } }
  entities[String(id)] = { $map: { alive: true, components: { $map: { transform } } } }
}
const command = JSON.stringify({ cmd: 'write', layout: { entities: { $map: entities } } })
const answer = execFileSync('node', [fileURLToPath(new URL('./layout.mjs', import.meta.url))], {
  input: `${command}\n`,
  maxBuffer: 1 << 28
})
process.stdout.write(fromHex(JSON.parse(answer.toString()).update))
