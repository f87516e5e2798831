"""The MCP server as a Python agent meets it: driven by the official Python SDK's client.

Run with pytest; QUOBB_MCP_SERVER names the program (started with --mcp) and
QUOBB_GOLDEN_DIR the folder of the golden games.
"""

import json
import os
from pathlib import Path

import anyio
import pytest
from mcp import Client
from mcp.client.stdio import StdioServerParameters
from mcp.shared.exceptions import MCPError

SERVER = os.environ.get("QUOBB_MCP_SERVER", "build/quobb")
GOLDEN = Path(os.environ.get("QUOBB_GOLDEN_DIR", Path(__file__).parent.parent / "golden"))
INVALID_PARAMS = -32602


def golden_lines(name):
    return (GOLDEN / name).read_text().split("\n")[:-1]


def text(result):
    return "\n".join(block.text for block in result.content)


def with_client(scenario, mode="auto"):
    """Runs `scenario(client)` against a server of its own; the whole environment goes
    along, so that a sanitizer's options reach the server."""

    async def run():
        server = StdioServerParameters(command=SERVER, args=["--mcp"], env=dict(os.environ))
        with anyio.fail_after(60):
            async with Client(server, mode=mode) as client:
                return await scenario(client)

    return anyio.run(run)


async def call(client, tool, arguments):
    """A tool called through the client, which holds structured content to the tool's output
    schema; the last text block must be that content's JSON, for clients that read only text."""
    result = await client.call_tool(tool, arguments)
    if result.structured_content is not None:
        assert json.loads(result.content[-1].text) == result.structured_content, f"{tool}'s text"
    return result


async def play(client, line, game=None):
    return await call(client, "play", {"command": line} | ({"game": game} if game else {}))


async def play_through(client, name, game=None):
    """A golden game's lines from a new game (the default one, or `game`); the last answer."""
    await call(client, "reset", {"game": game} if game else {})
    last = None
    for line in golden_lines(name):
        last = await play(client, line, game)
        assert not last.is_error, f"{line}: {text(last)}"
    return last


# "auto" first asks for the newest protocol's discovery and falls back to initialize;
# "legacy" initializes at once.
@pytest.mark.parametrize("mode", ["auto", "legacy"])
def test_the_server_introduces_itself_with_its_tools_and_prompts(mode):
    async def scenario(client):
        tools = (await client.list_tools()).tools
        assert [tool.name for tool in tools] == [
            "play", "status", "screen", "valid_actions", "reset", "save", "restore"]
        by_name = {tool.name: tool for tool in tools}
        assert by_name["play"].input_schema["required"] == ["command"]
        for tool in tools:
            assert tool.input_schema["properties"]["game"]["type"] == "string", tool.name
            assert "game" not in tool.input_schema.get("required", []), tool.name
        assert by_name["status"].output_schema["properties"]["won"]["type"] == "boolean"
        assert "won tells them apart" in by_name["status"].output_schema["properties"]["exit_status"]["description"]
        prompts = (await client.list_prompts()).prompts
        assert [prompt.name for prompt in prompts] == ["how_to_play"]

    with_client(scenario, mode)


def test_the_winning_game_scores_100_and_ends_won():
    async def scenario(client):
        last = await play_through(client, "winning_game.keys")
        assert last.structured_content == {
            "score": 100, "max_score": 100, "moves": len(golden_lines("winning_game.keys")), "room": "DEPOSIT ROOM",
            "inventory": ["HOOK", "SHUTTLE", "AIRBAG"], "items_here": [],
            "progress": ["shuttle_carried", "glass_carried", "milk_on_stairs", "sword_carried", "hook_carried",
                         "sword_on_shuttle", "shuttle_gassed", "airbag_carried", "ride_survived",
                         "deposited_bar_of_gold", "deposited_nuggets", "deposited_pipe", "deposited_diamond"],
            "done": True, "won": True, "exit_status": 0}
        assert json.loads(last.content[1].text) == last.structured_content, "the status as text too"
        screen = await call(client, "screen", {})
        assert screen.structured_content["rows"] == golden_lines("winning_game.screen")

    with_client(scenario)


@pytest.mark.parametrize("game", ["seatbelt_worn_crashes", "ride_without_milk_is_stabbed"])
def test_a_death_ends_the_game_with_the_exit_status_of_a_win_but_not_won(game):
    async def scenario(client):
        last = await play_through(client, f"{game}.keys")
        status = last.structured_content
        assert (status["done"], status["won"], status["exit_status"], status["score"]) == (True, False, 0, 0)
        assert golden_lines(f"{game}.plain")[-1] in text(last)
        over = await play(client, "N")
        assert over.is_error
        assert "over (not won" in text(over)
        again = await call(client, "reset", {"skip_title": True})
        assert again.structured_content["done"] is False
        assert again.structured_content["exit_status"] == 0, "0 while the game goes on"

    with_client(scenario)


def test_the_prompt_is_the_python_modules_how_to_play():
    quobb = pytest.importorskip("quobb", reason="the Python module is not built")

    async def scenario(client):
        got = await client.get_prompt("how_to_play")
        assert got.messages[0].content.text == quobb.how_to_play()

    with_client(scenario)


def test_the_prompt_gives_the_rules_and_an_unknown_one_is_invalid_params():
    async def scenario(client):
        got = await client.get_prompt("how_to_play")
        assert [message.role for message in got.messages] == ["user"]
        rules = got.messages[0].content.text
        for rule in ["Commands are upper case", "One blank between words", "A trailing blank changes a command",
                     "It still costs a move", "EXAMINE is for things you carry", "Rooms list no exits",
                     "WIN at a score of 100"]:
            assert rule in rules
        for name, arguments, message in [("cheats", None, 'Unknown prompt: "cheats"'),
                                         ("how_to_play", {"level": "hard"}, 'takes no argument "level"')]:
            with pytest.raises(MCPError) as refused:
                await client.get_prompt(name, arguments)
            assert refused.value.error.code == INVALID_PARAMS
            assert message in refused.value.error.message

    with_client(scenario)


def test_bad_arguments_are_a_tool_error_naming_them_and_make_no_move():
    """Arguments the schema does not take are the model's to correct, in a result it reads;
    an unknown tool stays a protocol error."""

    async def scenario(client):
        before = (await call(client, "status", {})).structured_content
        for tool, arguments, message in [
                ("play", {"command": 42}, '"command" of play must be a string, not a number'),
                ("play", {}, '"command" of play is missing'),
                ("play", {"command": "N", "verb": "GO"}, 'play takes no argument "verb" (it takes "command", "game")'),
                ("reset", {"skip_title": "yes"}, '"skip_title" of reset must be a boolean'),
                ("save", {"slot": ""}, '"slot" of save must be 1 to 64 characters'),
                ("screen", {"game": 7}, '"game" of screen must be a string, not a number')]:
            refused = await call(client, tool, arguments)
            assert refused.is_error, (tool, arguments)
            assert refused.structured_content is None
            assert message in text(refused)
        with pytest.raises(MCPError) as unknown:
            await call(client, "fly", {})
        assert unknown.value.error.code == INVALID_PARAMS
        assert 'Unknown tool: "fly"' in unknown.value.error.message
        untypable = await play(client, "TAKE GL\u00c4SS")
        assert untypable.is_error
        assert "cannot be typed" in text(untypable)
        assert (await call(client, "status", {})).structured_content == before

    with_client(scenario)


def test_several_games_at_once_each_by_its_name():
    async def scenario(client):
        unknown = await play(client, "N", "b")
        assert unknown.is_error
        assert 'No game is named "b": reset or restore with "game": "b" starts it' in text(unknown)
        # A death in one game, a win in another, the default game moved between them.
        lost = await play_through(client, "ride_without_milk_is_stabbed.keys", "lost")
        await play(client, "N")
        won = await play_through(client, "winning_game.keys", "won")
        assert (lost.structured_content["won"], won.structured_content["won"]) == (False, True)
        assert golden_lines("ride_without_milk_is_stabbed.plain")[-1] in text(lost)
        over = await play(client, "N", "lost")
        assert 'The game "lost" is over (not won' in text(over)
        assert (await call(client, "status", {"game": "lost"})).structured_content == lost.structured_content
        assert (await call(client, "status", {})).structured_content["room"] == "THE TOP OF THE STAIRS"
        # The default game saved, restored into a game of its own.
        await call(client, "save", {"slot": "stairs"})
        copy = await call(client, "restore", {"slot": "stairs", "game": "copy"})
        assert copy.structured_content == (await call(client, "status", {})).structured_content
        actions = await call(client, "valid_actions", {"game": "copy"})
        assert actions.structured_content == (await call(client, "valid_actions", {})).structured_content
        assert actions.structured_content["actions"], "the same actions, and some"

    with_client(scenario)


@pytest.mark.parametrize("game", ["winning_game", "ride_without_gas_ends_on_top_step"])
def test_the_status_is_the_python_modules_info_line_for_line(game):
    quobb = pytest.importorskip("quobb", reason="the Python module is not built")

    # JSON has arrays where the module may give tuples.
    def as_json(info):
        return {key: list(value) if isinstance(value, tuple) else value for key, value in info.items()}

    async def scenario(client):
        local = quobb.Game(skip_title=True)
        _, info = local.reset()
        assert (await call(client, "reset", {})).structured_content == as_json(info)
        for line in golden_lines(f"{game}.keys"):
            info = local.step(line)[-1]
            assert (await play(client, line)).structured_content == as_json(info), line

    with_client(scenario)
