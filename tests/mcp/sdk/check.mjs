// tamrin-mcp driven by the official Model Context Protocol client library,
// as an assistant's client drives it: every answer passes the library's
// own checks of the protocol's types, and a whole use of the demo is made
// (find, read, run, debug with a breakpoint and a step, a call that fails).
//
// node check.mjs path/to/tamrin-mcp path/to/tamrin-cli
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import assert from 'node:assert/strict';

const [server, cli] = process.argv.slice(2);
if (!server || !cli) {
  console.error('usage: node check.mjs path/to/tamrin-mcp path/to/tamrin-cli');
  process.exit(2);
}

const home = mkdtempSync(join(tmpdir(), 'tamrin-mcp-check-'));
const env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, 'data') };
delete env.TAMRIN_USER;
delete env.TAMRIN_PASSWORD;
// The demo database, made and registered as "Demo" in this home.
execFileSync(cli, ['demo'], { env, stdio: 'ignore' });

const client = new Client({ name: 'tamrin-check', version: '1.0.0' });
const transport = new StdioClientTransport({ command: server, env, stderr: 'inherit' });
let failed = false;
try {
  await client.connect(transport);
  assert.equal(client.getServerVersion().name, 'tamrin-mcp');
  assert.ok(client.getServerCapabilities().tools, 'tools are offered');

  const { tools } = await client.listTools();
  const names = tools.map((tool) => tool.name);
  for (const name of ['list_databases', 'list_routines', 'read_routine', 'run_routine',
                      'debug_start', 'debug_step', 'debug_stop']) {
    assert.ok(names.includes(name), `${name} is listed`);
  }

  const call = async (name, args) => {
    const result = await client.callTool({ name, arguments: args });
    assert.equal(result.isError, false, `${name}: ${JSON.stringify(result.content)}`);
    return result.structuredContent;
  };

  const { databases } = await call('list_databases', {});
  assert.ok(databases.some((database) => database.alias === 'Demo'));
  assert.ok(databases.every((database) => !('password' in database)));

  const read = await call('read_routine', { database: 'Demo', name: 'ORDER_LINES' });
  const suspend = read.source.split('\n').findIndex((line) => line.includes('SUSPEND;')) + 1;
  assert.ok(suspend > 0);

  const ran = await call('run_routine', {
    database: 'Demo', procedure: 'ORDER_LINES', inputs: { ORDER_ID: 1 },
  });
  assert.equal(ran.rows.length, 3);
  assert.equal(ran.rows[2].RUNNING_TOTAL, '45.30');

  const started = await call('debug_start', {
    database: 'Demo', procedure: 'ORDER_LINES', inputs: { ORDER_ID: 1 },
    breakpoints: [{ line: suspend }],
  });
  const stop = await call('debug_step', { sessionId: started.sessionId, action: 'continue' });
  assert.equal(stop.reason, 'breakpoint');
  assert.equal(stop.position.line, suspend);
  const step = await call('debug_step', { sessionId: started.sessionId, action: 'over' });
  assert.equal(step.rows.length, 1);
  const ended = await call('debug_stop', { sessionId: started.sessionId });
  assert.equal(ended.committed, false);

  const bad = await client.callTool({ name: 'run_routine', arguments: { database: 'Demo' } });
  assert.equal(bad.isError, true);
  assert.match(bad.content[0].text, /give exactly one of/);

  const { resources } = await client.listResources();
  const uri = 'tamrin://Demo/procedure/LINE_PRICE';
  assert.ok(resources.some((resource) => resource.uri === uri));
  const { contents } = await client.readResource({ uri });
  assert.match(contents[0].text, /AMOUNT = PRICE \* QTY/);
  console.log(`tamrin-mcp passed the client library's check (${tools.length} tools)`);
} catch (error) {
  failed = true;
  console.error(error);
} finally {
  await client.close();
  rmSync(home, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
