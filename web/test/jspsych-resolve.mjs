// A module resolution hook for the tests under node: the built package (outside web/, in the
// build folder) finds jsPsych where web/'s npm ci put it, as a project's node_modules would
// give it.
const base = new URL('./', import.meta.url).href;

export async function resolve(specifier, context, next) {
  if (specifier === 'jspsych' || specifier.startsWith('@jspsych/')) {
    return next(specifier, { ...context, parentURL: base });
  }
  return next(specifier, context);
}
