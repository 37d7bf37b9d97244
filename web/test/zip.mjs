// A ZIP archive's files read in node (stored or deflated, as the program writes them): the
// tests read the JATOS study archive back with it, each file checked against its CRC-32.
// Throws on an archive it cannot read.

import { inflateRawSync, crc32 } from 'node:zlib';

// Map(name -> Buffer) of every file of the archive `bytes`, in the central directory's order.
export function readZip(bytes) {
  const end = bytes.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  if (end < 0) throw new Error('no end of central directory: not a ZIP archive');
  const count = bytes.readUInt16LE(end + 10);
  let at = bytes.readUInt32LE(end + 16);
  const files = new Map();
  for (let i = 0; i < count; i += 1) {
    if (bytes.readUInt32LE(at) !== 0x02014b50) throw new Error(`entry ${i + 1}: no central header`);
    const method = bytes.readUInt16LE(at + 10);
    const crc = bytes.readUInt32LE(at + 16);
    const compressed = bytes.readUInt32LE(at + 20);
    const size = bytes.readUInt32LE(at + 24);
    const nameLength = bytes.readUInt16LE(at + 28);
    const extraLength = bytes.readUInt16LE(at + 30);
    const commentLength = bytes.readUInt16LE(at + 32);
    const local = bytes.readUInt32LE(at + 42);
    const name = bytes.toString('utf8', at + 46, at + 46 + nameLength);
    at += 46 + nameLength + extraLength + commentLength;
    const dataAt = local + 30 + bytes.readUInt16LE(local + 26) + bytes.readUInt16LE(local + 28);
    const raw = bytes.subarray(dataAt, dataAt + compressed);
    const content = method === 0 ? Buffer.from(raw) : inflateRawSync(raw);
    if (content.length !== size || crc32(content) !== crc) {
      throw new Error(`${name}: its bytes are not the ones the archive lists`);
    }
    files.set(name, content);
  }
  return files;
}
