// One stroke a line in ({"points": [[x, y, pressure], ...], "options": {"size", "thinning",
// "smoothing", "streamline", "taperStart", "taperEnd"}}, tapers as lengths), its outline by
// perfect-freehand's getStroke out ({"outline": [[x, y], ...]}): simulated pressure, linear
// easing, round caps, the stroke not flagged complete.
import { createInterface } from 'node:readline';
import { getStroke } from 'perfect-freehand';

const lines = createInterface({ input: process.stdin, crlfDelay: Infinity });
for await (const line of lines) {
  if (line.trim() === '') continue;
  try {
    const { points, options: o } = JSON.parse(line);
    const outline = getStroke(points, {
      size: o.size,
      thinning: o.thinning,
      smoothing: o.smoothing,
      streamline: o.streamline,
      simulatePressure: true,
      easing: (t) => t,
      start: { taper: o.taperStart, cap: true },
      end: { taper: o.taperEnd, cap: true },
      last: false,
    });
    process.stdout.write(JSON.stringify({ outline }) + '\n');
  } catch (error) {
    process.stdout.write(JSON.stringify({ error: String(error) }) + '\n');
  }
}
