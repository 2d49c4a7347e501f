// Binary framing: the update stream the service writes, and the commit frame clients send.

// One frame of the update stream: a 4-byte big-endian body length, then the body
// [version 1][seq u64][word u32][id length u32][update length u32][id][update], all big-endian.
export const streamFrame = ({ seq, word, clientEventId, update }) => {
  const id = Buffer.from(clientEventId ?? '', 'utf8')
  const bodyLength = 21 + id.length + update.length
  const frame = Buffer.alloc(4 + bodyLength)
  frame.writeUInt32BE(bodyLength, 0)
  frame.writeUInt8(1, 4)
  frame.writeBigUInt64BE(BigInt(seq), 5)
  frame.writeUInt32BE(word >>> 0, 13)
  frame.writeUInt32BE(id.length, 17)
  frame.writeUInt32BE(update.length, 21)
  id.copy(frame, 25)
  Buffer.from(update.buffer, update.byteOffset, update.length).copy(frame, 25 + id.length)
  return frame
}

const utf8 = new TextDecoder('utf-8', { fatal: true })

// A binary commit: a 4-byte big-endian JSON length, the commit message as JSON, then the raw
// update to the end of the frame. Throws on any malformed part.
export const decodeCommitFrame = (frame) => {
  if (frame.length < 4) throw new Error('binary commit shorter than its length word')
  const length = frame.readUInt32BE(0)
  if (length > frame.length - 4) throw new Error('binary commit JSON length exceeds the frame')
  const message = JSON.parse(utf8.decode(frame.subarray(4, 4 + length)))
  return { message, update: new Uint8Array(frame.subarray(4 + length)) }
}

// Standard base64 with the "=" fill required; null when the text is not exactly that.
export const decodeBase64 = (text) => {
  if (typeof text !== 'string' || text.length % 4 !== 0 || !/^[A-Za-z0-9+/]*={0,2}$/.test(text)) return null
  const decoded = Buffer.from(text, 'base64')
  return decoded.toString('base64') === text ? new Uint8Array(decoded) : null
}
