// The asset files under /assets: read by anyone, nothing outside the asset folder reachable.
import assert from 'node:assert/strict'
import { spawnSync } from 'node:child_process'
import fs from 'node:fs'
import http from 'node:http'
import os from 'node:os'
import path from 'node:path'
import { after, before, describe, test } from 'node:test'

import { startService } from '../testing/harness.mjs'

// The request target goes out as written: fetch would resolve "..", which the service must
// refuse itself.
const raw = (url, target, method = 'GET') =>
  new Promise((resolve, reject) => {
    const request = http.request(`${url}${target}`, { method, path: target }, (response) => {
      const chunks = []
      response.on('data', (chunk) => chunks.push(chunk))
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks).toString('utf8') }))
    })
    request.on('error', reject)
    request.end()
  })

describe('assets', { timeout: 60_000 }, () => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'board-service-assets-'))
  const catalogue = '{"fonts": ["roboto"]}'
  let service
  before(async () => {
    fs.mkdirSync(path.join(root, 'assets/fonts'), { recursive: true })
    fs.writeFileSync(path.join(root, 'assets/fonts/fonts.json'), catalogue)
    fs.writeFileSync(path.join(root, 'secret.txt'), 'outside')
    fs.symlinkSync(path.join(root, 'secret.txt'), path.join(root, 'assets/escape'))
    fs.symlinkSync(path.join(root, 'assets/fonts'), path.join(root, 'assets/linked'))
    service = await startService(['--assets', root])
  })
  after(async () => {
    await service.stop()
    fs.rmSync(root, { recursive: true, force: true })
  })

  test('a file is served without a token, also through a link inside the folder and to HEAD', async () => {
    for (const target of ['/assets/fonts/fonts.json', '/assets/linked/fonts.json', '/assets/fonts/%66onts.json']) {
      const answer = await service.request('GET', target)
      assert.equal(answer.status, 200, target)
      assert.equal(answer.body.toString('utf8'), catalogue, target)
    }
    const head = await raw(service.url, '/assets/fonts/fonts.json', 'HEAD')
    assert.equal(head.status, 200)
    assert.equal(head.headers['content-length'], String(catalogue.length))
    assert.equal(head.body, '')
    assert.equal((await service.request('GET', '/assets/fonts/missing.json')).status, 404)
    assert.equal((await service.request('GET', '/assets/fonts')).status, 404, 'a folder is no file')
  })

  test('nothing outside the folder is reachable', async () => {
    const targets = [
      '/assets/../secret.txt',
      '/assets/fonts/../../secret.txt',
      '/assets/%2e%2e/secret.txt',
      '/assets/..%2Fsecret.txt',
      '/assets/fonts%2F..%2F..%2Fsecret.txt',
      `/assets/${encodeURIComponent(path.join(root, 'secret.txt'))}`,
      `/assets/${path.join(root, 'secret.txt')}`,
      '/assets//etc/passwd',
      '/assets/escape',
      '/assets/fonts/.%00/fonts.json',
    ]
    for (const target of targets) {
      const answer = await raw(service.url, target)
      assert.equal(answer.status, 404, target)
      assert.ok(!answer.body.includes('outside'), target)
    }
  })

  test('other methods are refused', async () => {
    for (const method of ['POST', 'PUT', 'DELETE', 'PATCH']) {
      assert.equal((await service.request(method, '/assets/fonts/fonts.json')).status, 405, method)
    }
    assert.equal(fs.readFileSync(path.join(root, 'assets/fonts/fonts.json'), 'utf8'), catalogue)
  })

  test('a folder without assets/ is refused at start', () => {
    const bin = new URL('../bin/board-service.mjs', import.meta.url).pathname
    const started = spawnSync(process.execPath, [bin, '--port', '0', '--data', root, '--assets', path.join(root, 'assets/fonts')])
    assert.equal(started.status, 2)
    assert.match(started.stderr.toString('utf8'), /--assets: .* holds no assets folder/)
  })
})
