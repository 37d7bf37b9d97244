// The study page's schemas (web/schema/*.schema.json) for the tests: a value held to one of
// them. What the schemas use of JSON Schema is checked, no more: $ref to a definition of the
// same file, type (one or a list), enum, minimum, required, properties, additionalProperties
// false and items; other keywords (description, x-from) are ignored.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

export const schemaDir = join(import.meta.dirname, '..', 'schema');

export function loadSchema(name) {
  return JSON.parse(readFileSync(join(schemaDir, name), 'utf8'));
}

// The definition `name` of `schema` ($defs), or the schema itself without a name.
export function schemaPart(schema, name) {
  return name ? schema.$defs[name] : schema;
}

function hasType(value, type) {
  switch (type) {
    case 'integer': return Number.isInteger(value);
    case 'number': return typeof value === 'number';
    case 'string': return typeof value === 'string';
    case 'boolean': return typeof value === 'boolean';
    case 'null': return value === null;
    case 'object': return value !== null && typeof value === 'object' && !Array.isArray(value);
    case 'array': return Array.isArray(value);
    default: throw new Error(`the schema's type ${type} is not one this check knows`);
  }
}

// Where `value` breaks `part` ("trials[0].x: not string"); [] when it holds.
function problems(schema, part, value, where) {
  const at = where || '(top)';
  if (part.$ref) {
    const name = part.$ref.replace(/^#\/\$defs\//, '');
    if (!schema.$defs?.[name]) return [`${at}: the schema's $ref ${part.$ref} names no definition`];
    return problems(schema, schema.$defs[name], value, where);
  }
  if (part.type) {
    const types = [part.type].flat();
    if (!types.some((t) => hasType(value, t))) return [`${at}: not ${types.join(' or ')}`];
  }
  const found = [];
  if (part.enum && !part.enum.includes(value)) found.push(`${at}: ${value} is none of the schema's values`);
  if (part.minimum !== undefined && typeof value === 'number' && value < part.minimum) {
    found.push(`${at}: under ${part.minimum}`);
  }
  if (hasType(value, 'object')) {
    for (const name of part.required ?? []) {
      if (!(name in value)) found.push(`${at}: no ${name}`);
    }
    for (const [name, inner] of Object.entries(value)) {
      const path = where ? `${where}.${name}` : name;
      if (part.properties?.[name]) found.push(...problems(schema, part.properties[name], inner, path));
      else if (part.additionalProperties === false) found.push(`${path}: a field the schema does not have`);
    }
  }
  if (Array.isArray(value) && part.items) {
    value.forEach((item, i) => found.push(...problems(schema, part.items, item, `${where}[${i}]`)));
  }
  return found;
}

export function schemaProblems(schema, value, name) {
  return problems(schema, schemaPart(schema, name), value, '');
}

// The fields of a data row that `who` writes (x-from: plugin, page, jspsych), as a schema of
// their own: a row of the plugin alone holds to it.
export function rowSchemaOf(dataSchema, ...who) {
  const properties = Object.fromEntries(Object.entries(dataSchema.properties)
    .filter(([, p]) => who.includes(p['x-from'])));
  return { type: 'object', properties,
    required: dataSchema.required.filter((name) => name in properties) };
}
