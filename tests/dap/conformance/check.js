#!/usr/bin/env node
// An outside check of tamrin-dap, as an editor's debugger front end sees it:
// whole debugging sessions driven through VS Code's adapter test client, with
// every message in both directions validated against the published protocol
// schema (debugAdapterProtocol.json beside this file); then frames that are
// no messages, each followed by a request that must still be answered; then a
// seeded random fuzz after which the adapter must still answer and must end
// by itself with exit code 0.
//
//   node check.js ADAPTER [--seed N] [--fuzz COUNT]
//
// The database comes from the Firebird server of TAMRIN_TEST_HOST/PORT with
// TAMRIN_TEST_USER/PASSWORD (scripts/test.env); it is created with isql-fb in
// a folder of its own and dropped at the end. Exits 0 when all passed, 1 on a
// failure (each one printed with the message that failed).

'use strict';

const assert = require('assert');
const cp = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { DebugClient } = require('@vscode/debugadapter-testsupport');
const Ajv = require('ajv-draft-04');

// --- arguments and environment -------------------------------------------------------------

const argv = process.argv.slice(2);
const adapter = argv[0];
const option = (name, fallback) => {
    const at = argv.indexOf(name);
    return at > 0 && at + 1 < argv.length ? Number(argv[at + 1]) : fallback;
};
const seed = option('--seed', 20261214);
const fuzzCount = option('--fuzz', 1500);
if (!adapter || !fs.existsSync(adapter)) {
    console.error('usage: node check.js ADAPTER [--seed N] [--fuzz COUNT]');
    process.exit(2);
}
const env = (name) => {
    const value = process.env[name];
    if (!value) {
        console.error(`${name} is not set; source scripts/test.env first`);
        process.exit(2);
    }
    return value;
};
const server = { host: env('TAMRIN_TEST_HOST'), port: env('TAMRIN_TEST_PORT'),
                 user: env('TAMRIN_TEST_USER'), password: env('TAMRIN_TEST_PASSWORD') };
const TIMEOUT = 20000;

// --- the schema ----------------------------------------------------------------------------

const schema = require('./debugAdapterProtocol.json');
const ajv = new Ajv({ allErrors: true, strict: false });
const integerRange = (low, high) => ({ type: 'number',
                                       validate: (n) => Number.isInteger(n) && n >= low && n <= high });
ajv.addFormat('int32', integerRange(-(2 ** 31), 2 ** 31 - 1));
ajv.addFormat('uint32', integerRange(0, 2 ** 32 - 1));
ajv.addFormat('int64', integerRange(-(2 ** 63), 2 ** 63));
ajv.addFormat('uint64', integerRange(0, 2 ** 64));
ajv.addSchema(schema, 'dap');
const validators = new Map();
const validator = (definition) => {
    if (!validators.has(definition))
        validators.set(definition, ajv.compile({ $ref: `dap#/definitions/${definition}` }));
    return validators.get(definition);
};
const capital = (name) => name.charAt(0).toUpperCase() + name.slice(1);
const known = (definition) => Object.prototype.hasOwnProperty.call(schema.definitions, definition);

// The schema's definition for a message: its command's or event's own where
// the schema has one, else the general one of its type. A failed response is
// an ErrorResponse whatever its command.
function definitionOf(message) {
    switch (message && message.type) {
    case 'request':
        return known(`${capital(message.command)}Request`) ? `${capital(message.command)}Request`
                                                           : 'Request';
    case 'response':
        if (message.success === false)
            return 'ErrorResponse';
        return known(`${capital(message.command)}Response`) ? `${capital(message.command)}Response`
                                                            : 'Response';
    case 'event':
        return known(`${capital(message.event)}Event`) ? `${capital(message.event)}Event` : 'Event';
    default:
        return 'ProtocolMessage';
    }
}

// --- reporting -------------------------------------------------------------------------------

const failures = [];
const passed = [];
let messagesChecked = 0;
let current = '';

function fail(what, message) {
    const text = `${current}: ${what}` + (message === undefined ? '' : `\n    message: ${JSON.stringify(message)}`);
    failures.push(text);
    console.log(`FAIL ${text}`);
}

function validate(direction, message) {
    messagesChecked++;
    const definition = definitionOf(message);
    const check = validator(definition);
    if (!check(message))
        fail(`${direction} message is no valid ${definition}: ` +
             check.errors.map((e) => `${e.instancePath || '/'} ${e.message}` +
                              (e.params && e.params.allowedValues ? ` ${JSON.stringify(e.params.allowedValues)}` : ''))
                 .join('; '), message);
    return definition;
}

// --- the adapter under the test client -------------------------------------------------------

// VS Code's test client, with every message it sends and receives validated
// and every event kept, so that an event that came before it was waited for
// is not lost (the client itself only hears events it waits for already).
class CheckedClient extends DebugClient {
    constructor(home, options = {}) {
        // The client starts RUNTIME EXECUTABLE; env runs the adapter as it is.
        super('/usr/bin/env', adapter, 'tamrin', {
            env: { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'),
                   TAMRIN_USER: '', TAMRIN_PASSWORD: '' },
        });
        this.defaultTimeout = TIMEOUT;
        this.events = [];
        this.waiters = [];
        this.validateRequests = options.validateRequests !== false;
        this.incoming = [];
        this.lastSeq = 0;
    }

    async start() {
        await super.start();
        this.process = this._adapterProcess;
        this.exit = new Promise((resolve) => this.process.on('exit', (code, signal) => resolve({ code, signal })));
        // Writing to an adapter that has ended is no failure of the check.
        this.process.stdin.on('error', () => {});
        this.stderr = '';
        this.process.stderr.on('data', (data) => { this.stderr += data.toString(); });
    }

    connect(readable, writable) {
        const self = this;
        // Requests are validated as they go out.
        const checked = {
            write(data, encoding) {
                const text = Buffer.isBuffer(data) ? data.toString('utf8') : data;
                const at = text.indexOf('\r\n\r\n');
                if (self.validateRequests && at >= 0)
                    validate('sent', JSON.parse(text.slice(at + 4)));
                return writable.write(data, encoding);
            },
        };
        super.connect(readable, checked);
    }

    dispatch(body) {
        let message;
        try {
            message = JSON.parse(body);
        } catch (error) {
            fail(`the adapter sent a body that is no JSON: ${error.message}`, body);
            return;
        }
        validate('received', message);
        if (!(message.seq > this.lastSeq))
            fail(`the adapter's seq ${message.seq} does not follow ${this.lastSeq}`, message);
        this.lastSeq = message.seq;
        this.incoming.push(message);
        if (message.type === 'event') {
            this.events.push(message);
            this.waiters = this.waiters.filter((waiter) => !waiter());
        }
        super.dispatch(body);
    }

    // The next event of that name not taken yet.
    event(name, timeout = TIMEOUT) {
        return new Promise((resolve, reject) => {
            const take = () => {
                const at = this.events.findIndex((e) => e.event === name);
                if (at < 0)
                    return false;
                resolve(this.events.splice(at, 1)[0]);
                return true;
            };
            if (take())
                return;
            const timer = setTimeout(() => {
                this.waiters = this.waiters.filter((w) => w !== waiter);
                reject(new Error(`no '${name}' event within ${timeout} ms; events not taken: ` +
                                 JSON.stringify(this.events.map((e) => e.event))));
            }, timeout);
            const waiter = () => { if (!take()) return false; clearTimeout(timer); return true; };
            this.waiters.push(waiter);
        });
    }

    count(name) {
        return this.incoming.filter((m) => m.type === 'event' && m.event === name).length;
    }

    // The response to a request, failed or not (send() rejects a failed one
    // with its message only); a request not answered in time fails.
    request(command, args) {
        return new Promise((resolve, reject) => {
            const timer = setTimeout(() => reject(new Error(`${command} was not answered within ${TIMEOUT} ms`)),
                                     TIMEOUT);
            this.doSend(command, args, (response) => {
                clearTimeout(timer);
                resolve(response);
            });
        });
    }

    async ok(command, args) {
        const response = await this.request(command, args);
        if (!response.success)
            throw new Error(`${command} failed: ${JSON.stringify(response)}`);
        return response;
    }

    async refused(command, args) {
        const response = await this.request(command, args);
        if (response.success)
            throw new Error(`${command} should have failed: ${JSON.stringify(response)}`);
        assert.ok(response.body && response.body.error, `${command}: a failed response carries body.error`);
        return response;
    }

    raw(bytes) {
        this.process.stdin.write(bytes);
    }

    // The adapter ends by itself once its input ends or it is told to.
    async ended() {
        const timer = setTimeout(() => {
            fail('the adapter did not end by itself; it is killed');
            this.process.kill('SIGKILL');
        }, TIMEOUT);
        const { code, signal } = await this.exit;
        clearTimeout(timer);
        return { code, signal };
    }
}

function frame(body) {
    const bytes = Buffer.isBuffer(body) ? body : Buffer.from(body, 'utf8');
    return Buffer.concat([Buffer.from(`Content-Length: ${bytes.length}\r\n\r\n`, 'ascii'), bytes]);
}

// --- the database ------------------------------------------------------------------------------

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tamrin-dapcheck-'));
fs.chmodSync(folder, 0o777); // the server, another user, creates the file
const databasePath = path.join(folder, 'check.fdb');
const database = `${server.host}/${server.port}:${databasePath}`;

function isql(script, where) {
    const run = cp.spawnSync('isql-fb', ['-q', '-user', server.user, '-password', server.password]
                             .concat(where ? [where] : []),
                             { input: script, encoding: 'utf8', env: { ...process.env, ISC_USER: '', ISC_PASSWORD: '' } });
    if (run.error || run.status !== 0 || /Statement failed|SQLSTATE/.test(run.stderr || ''))
        throw new Error(`isql-fb: ${run.error || run.stderr || run.stdout}`);
}

const routines = `
set term ^ ;
create exception E_CHECK 'the check failed'^
create procedure INNER_P (A integer) returns (R integer) as
declare variable T integer;
begin
  T = A * 2;
  R = T + 1;
end^
create procedure OUTER_P (N integer) returns (TOTAL integer) as
declare variable I integer;
declare variable X integer;
begin
  TOTAL = 0;
  I = 0;
  while (I < N) do
  begin
    execute procedure INNER_P(I) returning_values X;
    TOTAL = TOTAL + X;
    I = I + 1;
  end
end^
create procedure SPIN (N integer) returns (I integer) as
begin
  I = 0;
  while (I < N) do
    I = I + 1;
end^
create procedure FAILS (N integer) returns (X integer) as
begin
  X = N;
  if (X > 0) then
    exception E_CHECK;
  X = 0;
end^
set term ; ^
commit;
`;

function createDatabase() {
    isql(`create database '${database}' user '${server.user}' password '${server.password}';\n` +
         'commit;\n');
    isql(routines, database);
}

function dropDatabase() {
    try {
        isql('drop database;\n', database);
    } catch (error) {
        console.log(`warning: the check's database was not dropped: ${error.message}`);
    }
    fs.rmSync(folder, { recursive: true, force: true });
}

const launchOf = (procedure, inputs, extra = {}) => ({
    database, user: server.user, password: server.password, procedure, inputs, ...extra,
});

// --- sessions ------------------------------------------------------------------------------------

const home = fs.mkdtempSync(path.join(os.tmpdir(), 'tamrin-dapcheck-home-'));

async function withClient(name, body, options) {
    current = name;
    const began = Date.now();
    console.log(`-- ${name}`);
    const client = new CheckedClient(home, options);
    await client.start();
    try {
        await body(client);
        passed.push(name);
    } catch (error) {
        fail(error.stack || String(error));
        console.log(`    the adapter's messages so far:\n      ` +
                    client.incoming.slice(-12).map((m) => JSON.stringify(m)).join('\n      '));
    } finally {
        // An adapter still there is told its editor has gone.
        if (client.process.exitCode === null && client.process.signalCode === null)
            client.process.stdin.end();
        await client.ended();
        console.log(`   ${((Date.now() - began) / 1000).toFixed(1)} s`);
    }
}

// The 1-based line of the debugged routine that holds text.
async function lineOf(client, reference, text) {
    const response = await client.ok('source', { sourceReference: reference });
    const lines = response.body.content.split('\n');
    const at = lines.findIndex((line) => line.includes(text));
    assert.ok(at >= 0, `no line of the source holds ${text}`);
    return at + 1;
}

const capabilities = { adapterID: 'tamrin', clientID: 'check', linesStartAt1: true, columnsStartAt1: true,
                       pathFormat: 'path', supportsVariableType: true, supportsRunInTerminalRequest: false };

async function start(client, launch) {
    const init = await client.ok('initialize', capabilities);
    assert.ok(init.body.supportsConfigurationDoneRequest, 'configurationDone is supported');
    await client.ok('launch', launch);
    await client.event('initialized');
    return init.body;
}

const variable = (variables, name) => {
    const found = variables.body.variables.find((v) => v.name === name);
    assert.ok(found, `no variable ${name} in ${JSON.stringify(variables.body)}`);
    return found.value;
};

async function stepping(client) {
    // Before the launch: what needs one is refused with body.error; threads
    // and exception breakpoints are taken.
    await client.refused('stackTrace', { threadId: 1 });
    await client.refused('noSuchCommand', {});
    await client.ok('threads');
    // Breakpoints before the launch wait for it; lines that are none (a
    // request out of the protocol, not validated) are answered all the same.
    client.validateRequests = false;
    const pending = client.ok('setBreakpoints', {
        source: { path: path.join(home, 'nowhere.sql') },
        breakpoints: [{ line: 3 }, { line: -3 }, { line: 1.5 }, { line: 'x' }, {}],
    });
    client.validateRequests = true;
    assert.strictEqual((await pending).body.breakpoints.length, 5);
    await start(client, launchOf('OUTER_P', { N: 3 }, { stopOnEntry: true, traceInto: false }));
    await client.ok('setExceptionBreakpoints', { filters: [] });
    const total = await lineOf(client, 1, 'TOTAL = TOTAL + X');
    const call = await lineOf(client, 1, 'execute procedure INNER_P');
    const set = await client.ok('setBreakpoints', { source: { sourceReference: 1 }, breakpoints: [{ line: total }],
                                                  lines: [total] });
    assert.strictEqual(set.body.breakpoints.length, 1);
    assert.ok(set.body.breakpoints[0].verified, 'the breakpoint is verified');
    await client.ok('configurationDone');
    const entry = await client.event('stopped');
    assert.strictEqual(entry.body.reason, 'entry');
    const threads = await client.ok('threads');
    assert.strictEqual(threads.body.threads.length, 1);
    const threadId = threads.body.threads[0].id;

    // Look around at the entry.
    let stack = await client.ok('stackTrace', { threadId });
    assert.strictEqual(stack.body.stackFrames.length, 1);
    const scopes = await client.ok('scopes', { frameId: stack.body.stackFrames[0].id });
    assert.ok(scopes.body.scopes.length >= 2);
    for (const scope of scopes.body.scopes)
        await client.ok('variables', { variablesReference: scope.variablesReference });
    for (const context of ['watch', 'repl', 'hover', 'clipboard', 'variables'])
        await client.ok('evaluate', { expression: 'N + 1', frameId: stack.body.stackFrames[0].id, context });
    await client.refused('evaluate', { expression: 'NO_SUCH_NAME + )', frameId: stack.body.stackFrames[0].id, context: 'repl' });

    // Step over, then run to the breakpoint.
    await client.ok('next', { threadId });
    assert.strictEqual((await client.event('stopped')).body.reason, 'step');
    await client.ok('continue', { threadId });
    const hit = await client.event('stopped');
    assert.strictEqual(hit.body.reason, 'breakpoint');
    assert.deepStrictEqual(hit.body.hitBreakpointIds, [set.body.breakpoints[0].id]);
    stack = await client.ok('stackTrace', { threadId });
    assert.strictEqual(stack.body.stackFrames[0].line, total);

    // Change a variable; the routine goes on with it.
    const locals = (await client.ok('scopes', { frameId: stack.body.stackFrames[0].id })).body.scopes;
    const parameters = locals.find((s) => s.name === 'Parameters');
    const changed = await client.ok('setVariable', { variablesReference: parameters.variablesReference,
                                                     name: 'TOTAL', value: '100' });
    assert.strictEqual(changed.body.value, '100');
    assert.strictEqual((await client.ok('evaluate', { expression: 'TOTAL', frameId: stack.body.stackFrames[0].id,
                                                     context: 'watch' })).body.result, '100');
    assert.strictEqual(variable(await client.ok('variables', { variablesReference: parameters.variablesReference }),
                                'TOTAL'), '100');
    await client.refused('setVariable', { variablesReference: parameters.variablesReference,
                                          name: 'NO_SUCH_VARIABLE', value: '1' });

    // Into the called procedure: two frames, read in pages.
    await client.ok('setBreakpoints', { source: { sourceReference: 1 }, breakpoints: [{ line: call }] });
    await client.ok('continue', { threadId });
    assert.strictEqual((await client.event('stopped')).body.reason, 'breakpoint');
    await client.ok('stepIn', { threadId });
    assert.strictEqual((await client.event('stopped')).body.reason, 'step');
    stack = await client.ok('stackTrace', { threadId });
    assert.strictEqual(stack.body.stackFrames.length, 2);
    assert.strictEqual(stack.body.totalFrames, 2);
    const pages = [
        [{ startFrame: 0, levels: 1 }, [stack.body.stackFrames[0].id]],
        [{ startFrame: 1, levels: 1 }, [stack.body.stackFrames[1].id]],
        [{ startFrame: 1 }, [stack.body.stackFrames[1].id]],
        [{ startFrame: 0, levels: 0 }, stack.body.stackFrames.map((f) => f.id)],
        [{ startFrame: 5, levels: 3 }, []],
    ];
    for (const [page, ids] of pages) {
        const part = await client.ok('stackTrace', { threadId, ...page });
        assert.deepStrictEqual(part.body.stackFrames.map((f) => f.id), ids, JSON.stringify(page));
    }
    const outer = stack.body.stackFrames[1].id;
    for (const scope of (await client.ok('scopes', { frameId: outer })).body.scopes)
        await client.ok('variables', { variablesReference: scope.variablesReference });
    assert.strictEqual((await client.ok('evaluate', { expression: 'I', frameId: outer, context: 'hover' })).body.result,
                       '1');
    // An expression in an outer call is either refused or right.
    const outerSum = await client.request('evaluate', { expression: 'I + 1', frameId: outer, context: 'hover' });
    assert.ok(!outerSum.success || outerSum.body.result === '2', JSON.stringify(outerSum));
    await client.refused('scopes', { frameId: 99 });
    await client.ok('loadedSources', {});

    // Out again, and on to the end.
    await client.ok('stepOut', { threadId });
    assert.strictEqual((await client.event('stopped')).body.reason, 'step');
    stack = await client.ok('stackTrace', { threadId });
    assert.strictEqual(stack.body.stackFrames.length, 1);
    await client.ok('setBreakpoints', { source: { sourceReference: 1 }, breakpoints: [] });
    await client.ok('continue', { threadId });
    assert.strictEqual((await client.event('exited')).body.exitCode, 0);
    await client.event('terminated');
    // After the end requests are still answered, and ending twice is harmless.
    await client.ok('threads');
    await client.request('stackTrace', { threadId });
    await client.ok('terminate', {});
    await client.ok('terminate', {});
    await client.ok('disconnect', {});
    const end = await client.ended();
    assert.deepStrictEqual(end, { code: 0, signal: null });
    assert.strictEqual(client.count('terminated'), 1, 'one terminated event');
    assert.strictEqual(client.count('exited'), 1, 'one exited event');
}

// VS Code's own scenario of the test client: a breakpoint in a file of the
// user's that the launch maps to the routine, hit and shown there.
async function clientsOwnScenario(client) {
    const statement = routines.slice(routines.indexOf('create procedure OUTER_P'),
                                     routines.indexOf('^', routines.indexOf('create procedure OUTER_P')));
    const file = path.join(home, 'outer_p.sql');
    fs.writeFileSync(file, `-- the user's own copy\nset term ^ ;\n${statement}^\nset term ; ^\n`);
    const line = fs.readFileSync(file, 'utf8').split('\n').findIndex((l) => l.includes('TOTAL = TOTAL + X')) + 1;
    await client.hitBreakpoint(launchOf('OUTER_P', { N: 2 }, { sourceMap: { OUTER_P: file } }),
                               { path: file, line, verified: true });
    await client.ok('disconnect', {});
    assert.deepStrictEqual(await client.ended(), { code: 0, signal: null });
}

async function runningWithoutEntry(client) {
    await start(client, launchOf('SPIN', { N: 2000000000 }, { stopOnEntry: false }));
    const step = await lineOf(client, 1, 'I = I + 1');
    await client.ok('configurationDone');
    // Nothing stops it: a pause does.
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.strictEqual(client.count('stopped'), 0, 'it runs without stopping at the entry');
    await client.ok('pause', { threadId: 1 });
    assert.strictEqual((await client.event('stopped')).body.reason, 'pause');
    const counted = Number((await client.ok('evaluate', { expression: 'I', frameId: 1, context: 'repl' })).body.result);
    assert.ok(counted > 0, `the loop had run: I = ${counted}`);
    // A breakpoint set while it runs stops it.
    await client.ok('continue', { threadId: 1 });
    const set = await client.ok('setBreakpoints', { source: { sourceReference: 1 }, breakpoints: [{ line: step }] });
    assert.ok(set.body.breakpoints[0].verified);
    const hit = await client.event('stopped');
    assert.strictEqual(hit.body.reason, 'breakpoint');
    await client.ok('setBreakpoints', { source: { sourceReference: 1 }, breakpoints: [] });
    await client.ok('continue', { threadId: 1 });
    // Requests while it runs are answered; pausing twice is harmless.
    await client.ok('threads');
    await client.request('stackTrace', { threadId: 1 });
    await client.ok('pause', { threadId: 1 });
    assert.strictEqual((await client.event('stopped')).body.reason, 'pause');
    await client.request('pause', { threadId: 1 });
    // Ending while it runs.
    await client.ok('continue', { threadId: 1 });
    await client.ok('disconnect', { terminateDebuggee: true });
    assert.deepStrictEqual(await client.ended(), { code: 0, signal: null });
}

// The ways a debugging ends from the editor's side: a disconnect, the end of
// its input, or SIGTERM (an editor stops an adapter that lingers so). Each
// ends the adapter at once with 0 and the debugging rolled back, while the
// routine starts as well as while it runs.
const endings = {
    'a disconnect': (client) => client.doSend('disconnect', {}, () => {}),
    'the end of the input': (client) => client.process.stdin.end(),
    SIGTERM: (client) => client.process.kill('SIGTERM'),
};

async function endedWhileRunning(client, ending, starting) {
    await start(client, launchOf('SPIN', { N: 2000000000 }, { stopOnEntry: false }));
    if (starting) {
        client.doSend('configurationDone', {}, () => {});
    } else {
        await client.ok('configurationDone');
        await client.ok('pause', { threadId: 1 });
        assert.strictEqual((await client.event('stopped')).body.reason, 'pause');
        await client.ok('continue', { threadId: 1 });
    }
    endings[ending](client);
    assert.deepStrictEqual(await client.ended(), { code: 0, signal: null });
    // An ending that comes before the start is served finds nothing to
    // roll back.
    if (!starting)
        assert.ok(client.incoming.some((m) => m.event === 'output' && /rolled back/.test(m.body.output)),
                  'the debug transaction is rolled back');
}

async function toTheEnd(client) {
    await start(client, launchOf('OUTER_P', { N: 2 }, { stopOnEntry: false }));
    await client.ok('configurationDone');
    assert.strictEqual((await client.event('exited')).body.exitCode, 0);
    await client.event('terminated');
    assert.ok(client.incoming.some((m) => m.event === 'output' && /TOTAL = 4/.test(m.body.output)),
              'the result is shown');
    await client.ok('disconnect', {});
    // A second one may find the adapter gone: it is not waited for.
    client.doSend('disconnect', {}, () => {});
    assert.deepStrictEqual(await client.ended(), { code: 0, signal: null });
}

async function unhandledException(client, filter) {
    await client.ok('initialize', capabilities);
    const set = await client.ok('setExceptionBreakpoints', { filters: [filter] });
    assert.strictEqual(set.body.breakpoints.length, 1);
    await client.ok('launch', launchOf('FAILS', { N: 1 }, { stopOnEntry: false }));
    await client.event('initialized');
    const raise = await lineOf(client, 1, 'exception E_CHECK');
    await client.ok('configurationDone');
    const stopped = await client.event('stopped');
    assert.strictEqual(stopped.body.reason, 'exception');
    assert.strictEqual(stopped.body.description, 'E_CHECK');
    const info = await client.ok('exceptionInfo', { threadId: 1 });
    assert.strictEqual(info.body.exceptionId, 'E_CHECK');
    const stack = await client.ok('stackTrace', { threadId: 1 });
    assert.strictEqual(stack.body.stackFrames[0].line, raise);
    await client.ok('continue', { threadId: 1 });
    assert.strictEqual((await client.event('exited')).body.exitCode, 1);
    await client.event('terminated');
    await client.refused('setExceptionBreakpoints', { filters: ['nonsense'] });
    await client.ok('disconnect', {});
    assert.deepStrictEqual(await client.ended(), { code: 0, signal: null });
}

// --- frames that are no messages ---------------------------------------------------------------

async function badFrames(client) {
    const threads = (seq) => JSON.stringify({ seq, type: 'request', command: 'threads' });
    const cases = [
        ['no Content-Length header, then a body', Buffer.from(`Content-Type: application/json\r\n\r\n${threads(900)}`)],
        ['no header at all, only a body', Buffer.from(threads(901))],
        ['a length shorter than the body', Buffer.from(`Content-Length: 10\r\n\r\n${threads(902)}`)],
        ['a length longer than the body', Buffer.from(`Content-Length: ${threads(903).length + 25}\r\n\r\n${threads(903)}`)],
        ['an oversized Content-Length', Buffer.from(`Content-Length: 99999999999999\r\n\r\n${threads(904)}`)],
        ['a length that is no number', Buffer.from(`Content-Length: lots\r\n\r\n${threads(905)}`)],
        ['garbage JSON', frame('{"seq": 906, "type": "request", "command": ')],
        ['bytes that are no JSON at all', frame(Buffer.from([0xff, 0xfe, 0x00, 0x41, 0x7b]))],
        ['JSON that is an array', frame('[1, 2, 3]')],
        ['JSON that is a number', frame('42')],
        ['JSON that is a string', frame('"threads"')],
        ['JSON null', frame('null')],
        ['a request without a seq', frame('{"type":"request","command":"threads"}')],
        ['a request with seq 0', frame('{"seq":0,"type":"request","command":"threads"}')],
        ['a request with a negative seq', frame('{"seq":-5,"type":"request","command":"threads"}')],
        ['a request with a text seq', frame('{"seq":"7","type":"request","command":"threads"}')],
        ['a request without a command', frame('{"seq":907,"type":"request"}')],
        ['a request whose arguments are an array', frame('{"seq":908,"type":"request","command":"threads","arguments":[1]}')],
        ['an event sent to the adapter', frame('{"seq":909,"type":"event","event":"stopped"}')],
        ['a response sent to the adapter', frame('{"seq":910,"type":"response","request_seq":1,"command":"x","success":true}')],
        ['an empty body', frame('')],
        ['a header line without an end', Buffer.from('Content-Length: 12')],
    ];
    await client.ok('initialize', capabilities);
    for (const [name, bytes] of cases) {
        current = `bad frames: ${name}`;
        client.raw(bytes);
        // The next request must be answered.
        const answer = await client.ok('threads');
        assert.ok(answer.body.threads.length === 1);
        // A header cut off is ended by the next header's line break; what it
        // holds is lost, not the frames after.
        if (name === 'a header line without an end')
            client.raw('\r\n\r\n');
    }
    current = 'bad frames';
    await client.ok('threads');
    client.process.stdin.end();
    assert.deepStrictEqual(await client.ended(), { code: 0, signal: null });
}

// --- a seeded random fuzz ----------------------------------------------------------------------

function random(seedValue) {
    let state = seedValue >>> 0;
    const next = () => {
        state = (state + 0x6D2B79F5) >>> 0;
        let t = state;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
    const int = (n) => Math.floor(next() * n);
    const pick = (items) => items[int(items.length)];
    return { next, int, pick };
}

const fuzzCommands = [
    'initialize', 'launch', 'setBreakpoints', 'setExceptionBreakpoints', 'configurationDone', 'threads',
    'stackTrace', 'scopes', 'variables', 'setVariable', 'evaluate', 'source', 'loadedSources',
    'exceptionInfo', 'continue', 'next', 'stepIn', 'stepOut', 'pause', 'restart', 'terminate',
    'setFunctionBreakpoints', 'attach', 'goto', 'stepBack', 'completions', 'modules', 'cancel', '', 'x'.repeat(300),
];
const fuzzKeys = ['threadId', 'frameId', 'variablesReference', 'startFrame', 'levels', 'expression', 'context',
                  'name', 'value', 'source', 'breakpoints', 'lines', 'filters', 'sourceReference', 'line',
                  'database', 'procedure', 'inputs', 'stopOnEntry', 'format', 'count', 'start'];

function fuzzValue(r, depth = 0) {
    switch (r.int(depth > 2 ? 9 : 12)) {
    case 0: return r.int(5);
    case 1: return r.int(2 ** 31) * (r.next() < 0.3 ? -1 : 1);
    case 2: return r.pick([0, -1, 1.5, 1e300, -1e300, 2 ** 53, Number.MAX_SAFE_INTEGER, 11, 12, 13, 21]);
    case 3: return r.pick(['', 'I', 'N + 1', 'TOTAL', "'x'", 'select 1 from rdb$database', ')(', '\u0000', 'é€😀',
                           'x'.repeat(5000), 'repl', 'hover', 'all', 'user', '1; drop table x']);
    case 4: return r.next() < 0.5;
    case 5: return null;
    case 6: return Array.from(r.next().toString(36).slice(2, 6)).join('');
    case 7: return r.int(30);
    case 8: return r.pick([1, 2, 3]);
    case 9: return Array.from({ length: r.int(4) }, () => fuzzValue(r, depth + 1));
    default: {
        const object = {};
        for (let i = r.int(4); i > 0; i--)
            object[r.pick(fuzzKeys)] = fuzzValue(r, depth + 1);
        return object;
    }
    }
}

// A value for an argument of that name: often of the kind the adapter
// expects, with odd contents, so that the requests get past the first
// checks into the handlers; else anything.
function fuzzArgument(r, key) {
    if (r.next() < 0.4)
        return fuzzValue(r);
    switch (key) {
    case 'source':
        return r.pick([{ sourceReference: r.pick([1, 2, 0, -1, 99]) }, { path: fuzzValue(r) },
                       { path: path.join(home, 'outer_p.sql') }, {}]);
    case 'breakpoints':
        return Array.from({ length: r.int(4) }, () => {
            const breakpoint = { line: r.pick([1, 2, 5, 8, 0, -3, 1e9, fuzzValue(r)]) };
            if (r.next() < 0.3)
                breakpoint.condition = fuzzValue(r);
            if (r.next() < 0.3)
                breakpoint.hitCondition = r.pick(['2', '-1', 'x', '', fuzzValue(r)]);
            return breakpoint;
        });
    case 'filters':
        return Array.from({ length: r.int(3) }, () => r.pick(['user', 'all', 'x', fuzzValue(r)]));
    case 'frameId': case 'threadId': case 'levels': case 'startFrame':
        return r.pick([0, 1, 2, 3, -1, 2 ** 31 - 1, 1.5]);
    case 'variablesReference':
        return r.pick([11, 12, 13, 21, 22, 10, 0, -11, 2 ** 31 - 1, 1e12]);
    case 'expression': case 'value':
        return r.pick(['I', 'N * 2', 'TOTAL + X', "'text'", 'NULL', '1/0', 'I +', '(', 'X', 'CAST(N AS VARCHAR(3))']);
    case 'name':
        return r.pick(['I', 'X', 'N', 'TOTAL', 'NOPE', '']);
    default:
        return fuzzValue(r);
    }
}

function fuzzMessage(r, seq) {
    const message = { seq, type: 'request', command: r.pick(fuzzCommands) };
    const roll = r.next();
    if (roll < 0.04)
        delete message.seq;
    else if (roll < 0.08)
        message.seq = fuzzValue(r);
    if (r.next() < 0.04)
        message.type = r.pick(['event', 'response', 'requests', 7, null]);
    if (r.next() < 0.03)
        message.command = fuzzValue(r);
    const args = r.next();
    if (args < 0.75) {
        message.arguments = {};
        for (let i = r.int(5); i > 0; i--) {
            const key = r.pick(fuzzKeys);
            message.arguments[key] = fuzzArgument(r, key);
        }
    } else if (args < 0.85) {
        message.arguments = fuzzValue(r);
    }
    return message;
}

function noise(r) {
    const bytes = Buffer.alloc(1 + r.int(40));
    for (let i = 0; i < bytes.length; i++)
        bytes[i] = r.next() < 0.2 ? r.pick([13, 10, 58, 32, 48, 57]) : r.int(256);
    return bytes;
}

async function fuzz(client) {
    const r = random(seed);
    // A launched routine stopped at its entry, so that the requests reach
    // the real handlers.
    await start(client, launchOf('OUTER_P', { N: 50 }, { stopOnEntry: true, traceInto: true }));
    await client.ok('configurationDone');
    await client.event('stopped');
    let seq = 5000;
    let sent = 0;
    for (let i = 0; i < fuzzCount; i++) {
        if (r.next() < 0.3)
            client.raw(noise(r));
        const message = fuzzMessage(r, seq++);
        // The check asks to go on: an end of the debugging by disconnect is
        // the one request the fuzz does not send.
        if (message.command === 'disconnect')
            continue;
        client.raw(frame(JSON.stringify(message)));
        sent++;
        // Now and then the adapter is given time to answer what came so far.
        if (i % 25 === 24)
            await client.request('threads');
    }
    // A noise ending in a half header is ended by a line break here: only
    // the header is lost.
    client.raw('\r\n\r\n');
    const answer = await client.request('threads');
    assert.ok(answer.success, `threads after the fuzz: ${JSON.stringify(answer)}`);
    const answered = client.incoming.filter((m) => m.type === 'response' && m.request_seq >= 5000).length;
    console.log(`    fuzz: seed ${seed}, ${sent} random requests, ${answered} answered`);
    await client.ok('disconnect', {});
    const end = await client.ended();
    assert.deepStrictEqual(end, { code: 0, signal: null }, `the adapter ended with ${JSON.stringify(end)}`);
}

// --- main ----------------------------------------------------------------------------------------

async function main() {
    const began = Date.now();
    createDatabase();
    try {
        await withClient('stepping with a stop at the entry', stepping);
        await withClient("the test client's own breakpoint scenario on a mapped file", clientsOwnScenario);
        await withClient('running without a stop at the entry, paused and stopped by a new breakpoint',
                         runningWithoutEntry);
        await withClient('run to the end without stopping', toTheEnd);
        for (const ending of Object.keys(endings))
            for (const starting of [true, false])
                await withClient(`ended by ${ending} while the routine ${starting ? 'starts' : 'runs'}`,
                                 (client) => endedWhileRunning(client, ending, starting));
        for (const filter of ['user', 'all'])
            await withClient(`an unhandled exception with the "${filter}" filter`,
                             (client) => unhandledException(client, filter));
        await withClient('bad frames', badFrames, { validateRequests: false });
        await withClient(`fuzz (seed ${seed})`, fuzz, { validateRequests: false });
    } finally {
        dropDatabase();
        fs.rmSync(home, { recursive: true, force: true });
    }
    console.log(`${passed.length} scenarios passed, ${failures.length} failures, ` +
                `${messagesChecked} messages validated against the schema, ` +
                `${((Date.now() - began) / 1000).toFixed(1)} s`);
    process.exit(failures.length === 0 ? 0 : 1);
}

main().catch((error) => {
    console.log(`FAIL ${error.stack || error}`);
    process.exit(1);
});
