// The MCP server as an agent's host meets it: driven by the official TypeScript SDK's client,
// and by raw bytes on its stdin for what no well-behaved client sends.
//
// Usage: node mcp_client_test.mjs GOLDEN_DIR SERVER_COMMAND [ARGUMENT...]

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { ErrorCode, McpError } from '@modelcontextprotocol/sdk/types.js';

const [goldenDir, command, ...args] = process.argv.slice(2);
if (!goldenDir || !command) {
  console.error('usage: node mcp_client_test.mjs GOLDEN_DIR SERVER_COMMAND [ARGUMENT...]');
  process.exit(2);
}

const goldenLines = (name) => readFileSync(join(goldenDir, name), 'utf8').split('\n').slice(0, -1);
const text = (result) => result.content.map((block) => block.text).join('\n');

async function connect() {
  const client = new Client({ name: 'quobb-test', version: '1.0.0' });
  // The whole environment, so that a sanitizer's options reach the server.
  const transport = new StdioClientTransport({ command, args, env: { ...process.env }, stderr: 'pipe' });
  await client.connect(transport);
  return client;
}

// A tool called through the client, which holds structured content to the tool's output
// schema; its last text block must be that content's JSON, for clients that read only text.
async function callTool(client, params) {
  const result = await client.callTool(params);
  if (result.structuredContent !== undefined) {
    assert.deepEqual(JSON.parse(result.content.at(-1).text), result.structuredContent, `${params.name}'s text`);
  }
  return result;
}

const play = (client, line, game) =>
  callTool(client, { name: 'play', arguments: { command: line, ...(game ? { game } : {}) } });

// Plays a golden game's lines from a new game (the default one, or `game`); the last answer.
async function playThrough(client, name, game) {
  await callTool(client, { name: 'reset', arguments: game ? { game } : {} });
  let last;
  for (const line of goldenLines(name)) {
    last = await play(client, line, game);
    assert.ok(!last.isError, `${line}: ${text(last)}`);
  }
  return last;
}

// The status at the start of a game, in YOUR ROOM, with whatever `changes` says.
const startStatus = (changes) => ({ score: 0, max_score: 100, moves: 0, room: 'YOUR ROOM.', inventory: [],
  items_here: ['SHUTTLE', 'GLASS'], progress: [], done: false, won: false, exit_status: 0, ...changes });
// Every row of the game's progress table: all of them hold at a win.
const allProgress = ['shuttle_carried', 'glass_carried', 'milk_on_stairs', 'sword_carried', 'hook_carried', 'sword_on_shuttle',
        'shuttle_gassed', 'airbag_carried', 'ride_survived', 'deposited_bar_of_gold', 'deposited_nuggets',
        'deposited_pipe', 'deposited_diamond'];

describe('through the SDK client', () => {
  let client;
  before(async () => {
    client = await connect();
  });
  after(async () => {
    await client.close();
  });

  test('the server introduces itself and lists its tools with their schemas', async () => {
    assert.equal(client.getServerVersion().name, 'quobb');
    assert.ok(client.getServerCapabilities().tools);
    assert.ok(client.getServerCapabilities().prompts);
    const { tools } = await client.listTools();
    assert.deepEqual(tools.map((tool) => tool.name),
      ['play', 'status', 'screen', 'valid_actions', 'reset', 'save', 'restore']);
    const byName = Object.fromEntries(tools.map((tool) => [tool.name, tool]));
    assert.deepEqual(byName.play.inputSchema.required, ['command']);
    assert.equal(byName.play.inputSchema.properties.command.type, 'string');
    assert.equal(byName.reset.inputSchema.properties.skip_title.type, 'boolean');
    for (const tool of tools) {
      assert.equal(tool.inputSchema.properties.game.type, 'string', `${tool.name} takes the game`);
      assert.ok(!tool.inputSchema.required?.includes('game'), `${tool.name} has a default game`);
    }
    for (const name of ['play', 'status', 'screen', 'valid_actions', 'reset', 'restore']) {
      assert.equal(byName[name].outputSchema?.type, 'object', name);
    }
  });

  // The client checks every structured content against its tool's output schema.
  test('the winning game, one tools/call a line, scores 100 and ends won', async (t) => {
    await client.listTools();
    const lines = goldenLines('winning_game.keys');
    const started = performance.now();
    const last = await playThrough(client, 'winning_game.keys');
    const took = performance.now() - started;
    t.diagnostic(`${lines.length} plays in ${took.toFixed(1)} ms (${(took / lines.length).toFixed(2)} ms a call)`);
    assert.deepEqual(last.structuredContent, { score: 100, max_score: 100, moves: lines.length, room: 'DEPOSIT ROOM',
      inventory: ['HOOK', 'SHUTTLE', 'AIRBAG'], items_here: [], progress: allProgress, done: true, won: true,
      exit_status: 0 });
    assert.deepEqual(JSON.parse(last.content[1].text), last.structuredContent, 'the status as text too');

    const screen = await callTool(client, { name: 'screen', arguments: {} });
    assert.deepEqual(screen.structuredContent.rows, goldenLines('winning_game.screen'));
    assert.equal(screen.content.length, 1, 'the rows once, as JSON');
    const over = await play(client, 'N');
    assert.equal(over.isError, true);
    assert.match(text(over), /over \(won/);
    const status = await callTool(client, { name: 'status', arguments: {} });
    assert.equal(status.structuredContent.done, true);
    const actions = await callTool(client, { name: 'valid_actions', arguments: {} });
    assert.deepEqual(actions.structuredContent.actions, []);
  });

  // A death ends the program as normally as a win does: only `won` tells them apart.
  test('a death ends the game with the same exit status as a win, and not won', async () => {
    const last = await playThrough(client, 'seatbelt_worn_crashes.keys');
    assert.equal(text(last).split('\n')[0], 'YOU START YOUR DESCENT DOWN THE STAIRS! GOOD LUCK!');
    assert.equal(last.structuredContent.done, true);
    assert.equal(last.structuredContent.won, false);
    assert.equal(last.structuredContent.exit_status, 0);
    assert.equal(last.structuredContent.score, 0);
    const over = await play(client, 'N');
    assert.match(text(over), /over \(not won/);
  });

  test('the prompt how_to_play is listed and gives the rules as one user message', async () => {
    const { prompts } = await client.listPrompts();
    assert.deepEqual(prompts.map((prompt) => prompt.name), ['how_to_play']);
    const got = await client.getPrompt({ name: 'how_to_play' });
    assert.equal(got.messages.length, 1);
    assert.equal(got.messages[0].role, 'user');
    const rules = got.messages[0].content.text;
    for (const rule of [/upper case/, /One blank between words/, /trailing blank changes a command/,
      /empty answer[^.]*\. It still costs a move/, /EXAMINE is for things you carry/, /Rooms list no exits/,
      /WIN at a score of 100/]) {
      assert.match(rules, rule);
    }
    for (const [params, message] of [[{ name: 'cheats' }, /Unknown prompt: "cheats"/],
      [{ name: 'how_to_play', arguments: { level: 'hard' } }, /how_to_play takes no argument "level"/]]) {
      await assert.rejects(client.getPrompt(params), (error) => {
        assert.ok(error instanceof McpError, JSON.stringify(params));
        assert.equal(error.code, ErrorCode.InvalidParams, JSON.stringify(params));
        assert.match(error.message, message);
        return true;
      });
    }
  });

  test('a saved slot is restored after moves and a reset; an unknown one is a tool error', async () => {
    await callTool(client, { name: 'reset', arguments: { skip_title: true } });
    const start = await callTool(client, { name: 'valid_actions', arguments: {} });
    assert.deepEqual(start.structuredContent.actions, ['N', 'TAKE SHUTTLE', 'TAKE GLASS']);
    assert.equal(text(await play(client, 'TAKE GLASS')).split('\n')[0], 'TAKEN.');
    const saved = await callTool(client, { name: 'save', arguments: { slot: 'with the glass' } });
    assert.ok(!saved.isError);
    await play(client, 'DROP GLASS');
    await play(client, 'N');
    await callTool(client, { name: 'reset', arguments: {} });
    const restored = await callTool(client, { name: 'restore', arguments: { slot: 'with the glass' } });
    assert.deepEqual(restored.structuredContent,
      startStatus({ moves: 1, inventory: ['GLASS'], items_here: ['SHUTTLE'], progress: ['glass_carried'] }));
    assert.equal(text(await play(client, 'INV')).split('\n').slice(0, 2).join('|'), 'YOU ARE CARRYING:|THE GLASS.');
    const unknown = await callTool(client, { name: 'restore', arguments: { slot: 'nowhere' } });
    assert.equal(unknown.isError, true);
    assert.match(text(unknown), /"with the glass"/, 'the slots there are');
  });

  test('a command line the keyboard cannot type is a tool error, and the game goes on', async () => {
    await callTool(client, { name: 'reset', arguments: {} });
    for (const line of ['TAKE GL\u00c4SS', 'N\nS', 'X'.repeat(5000)]) {
      const refused = await play(client, line);
      assert.equal(refused.isError, true, JSON.stringify(line.slice(0, 20)));
      assert.match(text(refused), /cannot be typed/);
    }
    const moved = await play(client, 'N');
    assert.deepEqual(moved.structuredContent, startStatus({ moves: 1, room: 'THE TOP OF THE STAIRS', items_here: [] }));
  });

  // Arguments the schema does not take are the model's to correct: a result it can read, not
  // a protocol error, which a host may never show the model.
  test('wrong arguments are a tool error naming the argument, an unknown tool invalid params; no move is made',
    async () => {
      const before = (await callTool(client, { name: 'status', arguments: {} })).structuredContent;
      const cases = [
        ['a missing argument', { name: 'play', arguments: {} }, /"command" of play is missing/],
        ['a number for a string', { name: 'play', arguments: { command: 42 } },
          /"command" of play must be a string, not a number/],
        ['an unknown argument', { name: 'play', arguments: { command: 'N', verb: 'GO' } },
          /play takes no argument "verb" \(it takes "command", "game"\)/],
        ['a string for a boolean', { name: 'reset', arguments: { skip_title: 'yes' } }, /"skip_title" .*must be a boolean/],
        ['an empty slot name', { name: 'save', arguments: { slot: '' } }, /"slot" of save must be 1 to 64 characters/],
        ['a game name of 65 characters', { name: 'status', arguments: { game: 'g'.repeat(65) } },
          /"game" of status must be 1 to 64 characters long, not 65/],
        ['an argument to a tool that takes only the game', { name: 'status', arguments: { verbose: true } },
          /status takes no argument "verbose" \(it takes "game"\)/],
      ];
      for (const [name, params, message] of cases) {
        const refused = await callTool(client, params);
        assert.equal(refused.isError, true, name);
        assert.equal(refused.structuredContent, undefined, name);
        assert.match(text(refused), message, name);
      }
      await assert.rejects(callTool(client, { name: 'fly', arguments: {} }), (error) => {
        assert.ok(error instanceof McpError);
        assert.equal(error.code, ErrorCode.InvalidParams);
        assert.match(error.message, /Unknown tool: "fly"/);
        return true;
      });
      assert.deepEqual((await callTool(client, { name: 'status', arguments: {} })).structuredContent, before);
    });

  test('several games at once, each by its name, beside the default game', async () => {
    await callTool(client, { name: 'reset', arguments: {} });
    await play(client, 'TAKE GLASS');
    const unknown = await play(client, 'N', 'won');
    assert.equal(unknown.isError, true);
    assert.match(text(unknown), /No game is named "won": reset or restore with "game": "won" starts it/);
    // Two games played a line at a time, in turn, each to its own ending.
    const won = goldenLines('winning_game.keys');
    const lost = goldenLines('seatbelt_worn_crashes.keys');
    for (const game of ['won', 'lost']) await callTool(client, { name: 'reset', arguments: { game } });
    let last = {};
    for (let i = 0; i < Math.max(won.length, lost.length); ++i) {
      if (i < won.length) last.won = await play(client, won[i], 'won');
      if (i < lost.length) last.lost = await play(client, lost[i], 'lost');
    }
    assert.deepEqual([last.won.structuredContent.won, last.won.structuredContent.score], [true, 100]);
    assert.deepEqual([last.lost.structuredContent.done, last.lost.structuredContent.won], [true, false]);
    assert.match(text(await play(client, 'N', 'lost')), /The game "lost" is over \(not won.*"game": "lost"/);
    const screen = await callTool(client, { name: 'screen', arguments: { game: 'won' } });
    assert.deepEqual(screen.structuredContent.rows, goldenLines('winning_game.screen'));
    // The default game is where it was.
    const standing = await callTool(client, { name: 'status', arguments: {} });
    assert.deepEqual(standing.structuredContent, startStatus({ moves: 1, inventory: ['GLASS'], items_here: ['SHUTTLE'],
      progress: ['glass_carried'] }));
    // A slot saved in one game starts another.
    await callTool(client, { name: 'save', arguments: { slot: 'glass' } });
    const copy = await callTool(client, { name: 'restore', arguments: { slot: 'glass', game: 'copy' } });
    assert.deepEqual(copy.structuredContent, standing.structuredContent);
    // 16 games at most, the default among them; a game in use can be reset over.
    for (let i = 4; i <= 15; ++i) {
      assert.ok(!(await callTool(client, { name: 'reset', arguments: { game: `g${i}` } })).isError, `g${i}`);
    }
    const refused = await callTool(client, { name: 'reset', arguments: { game: 'one more' } });
    assert.equal(refused.isError, true);
    assert.match(text(refused), /All 16 games are in use: reset or restore one of them \(the default game .*"won"\)/);
    assert.equal((await callTool(client, { name: 'reset', arguments: { game: 'lost' } })).structuredContent.done, false);
  });
});

// The server on a pipe of our own: every byte it writes is kept and must be protocol.
class RawServer {
  constructor() {
    this.child = spawn(command, args, { stdio: ['pipe', 'pipe', 'pipe'] });
    this.written = [];
    this.queue = [];
    this.waiting = [];
    this.stderr = '';
    let pending = '';
    this.child.stdout.setEncoding('utf8');
    this.child.stdout.on('data', (chunk) => {
      pending += chunk;
      for (let at; (at = pending.indexOf('\n')) >= 0; pending = pending.slice(at + 1)) {
        this.arrive(pending.slice(0, at));
      }
    });
    this.child.stdout.on('end', () => {
      if (pending) this.written.push(pending);
      for (const resolve of this.waiting.splice(0)) resolve(null);
    });
    this.child.stderr.on('data', (chunk) => { this.stderr += chunk; });
    this.child.stdin.on('error', () => {});  // the server may be gone before all is written
    this.exit = new Promise((resolve) => this.child.on('exit', (code, signal) => resolve({ code, signal })));
  }

  arrive(line) {
    this.written.push(line);
    const resolve = this.waiting.shift();
    if (resolve) resolve(line); else this.queue.push(line);
  }

  // The next line the server writes, parsed; null once its output has ended.
  async next() {
    const line = this.queue.length ? this.queue.shift() : await new Promise((resolve) => this.waiting.push(resolve));
    return line === null ? null : JSON.parse(line);
  }

  send(bytes) { this.child.stdin.write(bytes); }

  async request(message) {
    this.send(JSON.stringify(message) + '\n');
    return this.next();
  }

  async initialize(protocolVersion = '2025-06-18') {
    const answer = await this.request({ jsonrpc: '2.0', id: 0, method: 'initialize',
      params: { protocolVersion, capabilities: {}, clientInfo: { name: 'raw', version: '1' } } });
    this.send('{"jsonrpc":"2.0","method":"notifications/initialized"}\n');
    return answer;
  }

  ping(id) { return this.request({ jsonrpc: '2.0', id, method: 'ping' }); }

  // The largest resident size the server has had so far, in bytes.
  peakMemory() {
    const status = readFileSync(`/proc/${this.child.pid}/status`, 'utf8');
    return Number(/VmHWM:\s+(\d+) kB/.exec(status)[1]) * 1024;
  }

  // Ends its input; the server's exit, once every line it wrote has been checked as protocol.
  async finish() {
    this.child.stdin.end();
    const exit = await this.exit;
    for (const line of this.written) {
      const message = JSON.parse(line);
      for (const one of Array.isArray(message) ? message : [message]) assert.equal(one.jsonrpc, '2.0', line);
    }
    return exit;
  }
}

const cleanExit = { code: 0, signal: null };

describe('on raw stdin', () => {
  test('the version asked for is given when known, the newest otherwise', async () => {
    for (const [asked, given] of [['2025-06-18', '2025-06-18'], ['2025-03-26', '2025-03-26'],
      ['2024-11-05', '2024-11-05'], ['2025-11-25', '2025-11-25'], ['2099-01-01', '2025-11-25']]) {
      const server = new RawServer();
      assert.equal((await server.initialize(asked)).result.protocolVersion, given, asked);
      assert.deepEqual(await server.finish(), cleanExit);
    }
  });

  test('malformed JSON and invalid UTF-8 are parse errors, and the server goes on', async () => {
    const server = new RawServer();
    await server.initialize();
    for (const bad of [Buffer.from('{"jsonrpc":"2.0","id":1,"method":\n'),
      Buffer.from('not json at all\n'),
      Buffer.concat([Buffer.from('{"jsonrpc":"2.0","id":1,"method":"pi'), Buffer.from([0xff, 0xfe]),
        Buffer.from('ng"}\n')])]) {
      server.send(bad);
      const answer = await server.next();
      assert.equal(answer.error.code, ErrorCode.ParseError, bad.toString());
      assert.equal(answer.id, null);
    }
    assert.deepEqual(await server.ping(2), { jsonrpc: '2.0', id: 2, result: {} });
    assert.deepEqual(await server.finish(), cleanExit);
  });

  test('a 10 MB line is refused without being held, and the next message is answered', async (t) => {
    const server = new RawServer();
    await server.initialize();
    assert.deepEqual(await server.ping(1), { jsonrpc: '2.0', id: 1, result: {} });
    const before = server.peakMemory();
    const huge = 10 * 1024 * 1024;
    server.send('{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"play","arguments":{"command":"');
    server.send('N'.repeat(huge));
    server.send('"}}}\n');
    const refused = await server.next();
    assert.equal(refused.error.code, ErrorCode.InvalidRequest);
    assert.equal(refused.id, null);
    assert.match(refused.error.message, /at most 1048576 bytes/);
    assert.deepEqual(await server.ping(3), { jsonrpc: '2.0', id: 3, result: {} });
    const grown = server.peakMemory() - before;
    t.diagnostic(`the peak resident size grew by ${(grown / 1024).toFixed(0)} KiB`);
    assert.ok(grown < huge / 2, `the server grew by ${grown} bytes`);
    assert.deepEqual(await server.finish(), cleanExit);
  });

  test('notifications are never answered; unknown methods are', async () => {
    const server = new RawServer();
    await server.initialize();
    server.send('{"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":9}}\n');
    server.send('{"jsonrpc":"2.0","method":"no/such/notification"}\n');
    const unknown = await server.request({ jsonrpc: '2.0', id: 'u', method: 'resources/read' });
    assert.equal(unknown.id, 'u');
    assert.equal(unknown.error.code, ErrorCode.MethodNotFound);
    assert.deepEqual(await server.finish(), cleanExit);
    assert.equal(server.written.length, 2, 'initialize and the unknown method alone');
  });

  test('a batch is answered where the version has batches, refused where it has none', async () => {
    const batch = '[{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","id":2,"method":"tools/call",' +
      '"params":{"name":"play","arguments":{"command":"N"}}}]\n';
    const old = new RawServer();
    await old.initialize('2025-03-26');
    old.send(batch);
    const answers = await old.next();
    assert.deepEqual(answers.map((answer) => answer.id), [1, 2]);
    assert.equal(answers[1].result.structuredContent.room, 'THE TOP OF THE STAIRS');
    assert.deepEqual(await old.finish(), cleanExit);

    const current = new RawServer();
    await current.initialize('2025-06-18');
    current.send(batch);
    const refused = await current.next();
    assert.equal(refused.error.code, ErrorCode.InvalidRequest);
    assert.equal(refused.id, null);
    assert.deepEqual(await current.finish(), cleanExit);
  });

  test('an early end of input ends the server cleanly, at any point', async () => {
    for (const input of ['', '{"jsonrpc":"2.0","id":0,"method":"initi', '{"jsonrpc":"2.0","id":0,"method":"ping"}\n']) {
      const server = new RawServer();
      server.send(input);
      assert.deepEqual(await server.finish(), cleanExit, JSON.stringify(input));
    }
    const midGame = new RawServer();
    await midGame.initialize();
    midGame.send('{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"play","argu');
    assert.deepEqual(await midGame.finish(), cleanExit);
  });

  test('a client that stops reading ends the server cleanly', async () => {
    const server = new RawServer();
    await server.initialize();
    server.child.stdout.destroy();
    for (let id = 1; id <= 1000; ++id) server.send(`{"jsonrpc":"2.0","id":${id},"method":"ping"}\n`);
    server.child.stdin.end();
    assert.deepEqual(await server.exit, cleanExit);
  });
});
