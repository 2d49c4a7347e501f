// One polyline a line in ({"points": [[x, y], ...], "tolerance": t}), the same polyline
// simplified by simplify-js in its fast mode out ({"points": [[x, y], ...]}).
import { createInterface } from 'node:readline';
import simplify from 'simplify-js';

const lines = createInterface({ input: process.stdin, crlfDelay: Infinity });
for await (const line of lines) {
  if (line.trim() === '') continue;
  try {
    const { points, tolerance } = JSON.parse(line);
    const kept = simplify(points.map(([x, y]) => ({ x, y })), tolerance, false);
    process.stdout.write(JSON.stringify({ points: kept.map((p) => [p.x, p.y]) }) + '\n');
  } catch (error) {
    process.stdout.write(JSON.stringify({ error: String(error) }) + '\n');
  }
}
