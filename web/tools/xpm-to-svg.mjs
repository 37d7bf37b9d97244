// Turns the desktop's indicator pictures (XPM, one character a pixel) into SVG files the page
// shows at the same size: one rectangle for each run of a colour along a row.
// Usage: node xpm-to-svg.mjs IN.xpm OUT.svg
import { readFileSync, writeFileSync } from 'node:fs';

const [input, output] = process.argv.slice(2);
const strings = [...readFileSync(input, 'utf8').matchAll(/"([^"]*)"/g)].map((m) => m[1]);
const [width, height, colours, perPixel] = strings[0].split(/\s+/).map(Number);
if (perPixel !== 1) throw new Error(`${input}: only one character a pixel is read`);
const palette = new Map();
for (const line of strings.slice(1, 1 + colours)) {
  const colour = line.slice(1).trim().split(/\s+/)[1];
  palette.set(line[0], colour === 'None' ? null : colour);
}
const rects = [];
strings.slice(1 + colours, 1 + colours + height).forEach((row, y) => {
  for (let x = 0; x < width;) {
    let end = x + 1;
    while (end < width && row[end] === row[x]) end += 1;
    const fill = palette.get(row[x]);
    if (fill) rects.push(`<rect x="${x}" y="${y}" width="${end - x}" height="1" fill="${fill}"/>`);
    x = end;
  }
});
writeFileSync(output, `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" ` +
  `viewBox="0 0 ${width} ${height}" shape-rendering="crispEdges">${rects.join('')}</svg>\n`);
