"""A small instruction-tuned language model plays quobb through its MCP server, with the
official Python MCP client: the model is told the rules, the game's answer, where it stands
and the commands that would change something here, and replies with the command to type.

Set-up (torch and transformers are large: a venv of their own, not the test venv):

    python3 -m venv build/venv-llm
    build/venv-llm/bin/pip install torch transformers mcp
    build/venv-llm/bin/python examples/llm_agent.py --quobb build/quobb

The model is loaded by name from the Hugging Face hub (--model; any chat model with a chat
template, or a text-to-text one such as google/flan-t5-small). A reply that names none of the
valid commands is replaced by one of them picked at random (seeded), and counted: the last
line printed says how many of the commands were the model's own. The row printed has the
columns of bench/agents.py's table, the progress among them: how many rows of the game's
progress table (the status's `progress`) held at some point of a game.

With --progress-prompt the model is also told the steps done so far and the next one, in the
words of the game's progress table (quobb.progress_steps(): the quobb module must be
importable beside the MCP client, e.g. PYTHONPATH=build/python).
"""

import argparse
import asyncio
import json
import random
import shutil
import sys
import time

from mcp import ClientSession, StdioServerParameters
from mcp.client.stdio import stdio_client

DEFAULT_MODEL = "HuggingFaceTB/SmolLM2-135M-Instruct"
# Said to the model when the server offers no prompt of its own.
RULES = """You are playing a text adventure. Type one command at a time, in upper case, one blank
between words: N, S, E, W, U, D to go; TAKE x, DROP x, EXAMINE x, INV, PUT x ON y, WEAR x,
REMOVE x, GAS x, DEPOSIT x; WIN at 100 points. Gather what you need upstairs, prepare the
shuttle, ride it down the stairs, deposit the valuables and type WIN."""


class Model:
    """A chat model (or a text-to-text one) that answers a prompt with a few words."""

    def __init__(self, name, seed):
        import torch
        from transformers import AutoConfig, AutoModelForCausalLM, AutoModelForSeq2SeqLM, AutoTokenizer

        torch.manual_seed(seed)
        # One core: the figures are per core, like the rest of the table.
        torch.set_num_threads(1)
        self.torch = torch
        self.tokenizer = AutoTokenizer.from_pretrained(name)
        self.seq2seq = AutoConfig.from_pretrained(name).is_encoder_decoder
        loader = AutoModelForSeq2SeqLM if self.seq2seq else AutoModelForCausalLM
        self.model = loader.from_pretrained(name).eval()

    def reply(self, system, user, max_new_tokens=10):
        if self.seq2seq:
            # A text-to-text model's input is short (512 tokens for T5): what is cut is the
            # start of the rules, never the commands to choose from at the end.
            self.tokenizer.truncation_side = "left"
            inputs = self.tokenizer(system + "\n\n" + user, return_tensors="pt", truncation=True)
        else:
            messages = [{"role": "system", "content": system}, {"role": "user", "content": user}]
            inputs = self.tokenizer.apply_chat_template(messages, add_generation_prompt=True,
                                                        return_tensors="pt", return_dict=True)
        with self.torch.inference_mode():
            out = self.model.generate(**inputs, max_new_tokens=max_new_tokens, do_sample=True,
                                      temperature=0.7, pad_token_id=self.tokenizer.eos_token_id)
        new = out[0] if self.seq2seq else out[0][inputs["input_ids"].shape[1]:]
        return self.tokenizer.decode(new, skip_special_tokens=True)


def pick(reply, actions):
    """The valid command the reply names: the longest one it begins with or contains."""
    text = " " + " ".join(reply.upper().translate(str.maketrans(".,;:!?\"'`*", " " * 10)).split()) + " "
    for test in (lambda a: text.startswith(f" {a} "), lambda a: f" {a} " in text):
        named = [a for a in actions if test(a)]
        if named:
            return max(named, key=len)
    return None


def structured(result):
    """A tool call's structured content, or its JSON status line."""
    # The SDK's 2.x names, and its 1.x ones.
    if getattr(result, "is_error", getattr(result, "isError", False)):
        raise RuntimeError(result.content[0].text)
    content = getattr(result, "structured_content", getattr(result, "structuredContent", None))
    return content if content is not None else json.loads(result.content[-1].text)


def progress_table():
    """The game's progress table, [(name, description)] in its order."""
    try:
        import quobb
    except ImportError as error:
        sys.exit(f"llm_agent: --progress-prompt needs the quobb module for the progress table's words ({error})")
    return list(quobb.progress_steps())


def progress_told(status, table):
    """The steps done so far and the next one, for the prompt."""
    held = set(status.get("progress", ()))
    done = [name for name, _ in table if name in held]
    todo = [text for name, text in table if name not in held]
    told = f"Steps on the way to a win done so far: {', '.join(done) or 'none'}."
    return told + (f" The next step: {todo[0]}" if todo else "")


def where(status):
    """The room, what is carried and lies here (when the server says) and the score."""
    carried = here = ""
    if "inventory" in status:
        carried = f", carrying {', '.join(status['inventory']) or 'nothing'}"
    if status.get("items_here"):
        here = f" Lying here: {', '.join(status['items_here'])}."
    return f"You are in {status.get('room')}{carried}, score {status['score']}.{here}"


async def rules_of(session):
    """The server's own prompt for agents, if it offers one; otherwise RULES."""
    try:
        prompts = (await session.list_prompts()).prompts
    except Exception:  # a server without prompts answers with an error
        return RULES
    if not prompts:
        return RULES
    got = await session.get_prompt(prompts[0].name)
    return "\n".join(m.content.text for m in got.messages if getattr(m.content, "text", None))


async def play(args):
    # Before the model's long load, so that a missing module is told at once.
    table = progress_table() if args.progress_prompt else None
    model = Model(args.model, args.seed)
    server = StdioServerParameters(command=args.quobb, args=["--mcp"])
    scores, reached, wins, steps, own = [], [], 0, 0, 0
    start = time.perf_counter()
    async with stdio_client(server) as (read, write):
        async with ClientSession(read, write) as session:
            await session.initialize()
            rules = await rules_of(session)
            for game in range(args.games):
                rng = random.Random(args.seed + game)
                reset = await session.call_tool("reset", {"skip_title": True})
                answer, status = reset.content[0].text, structured(reset)
                # Every row that held at some point of the game, even if a later line undid it.
                held = set(status.get("progress", ()))
                for _ in range(args.steps):
                    actions = structured(await session.call_tool("valid_actions", {}))["actions"]
                    if not actions:
                        break
                    told = f"{progress_told(status, table)}\n" if table else ""
                    user = (f"The game says:\n{answer.strip() or '(nothing)'}\n\n{where(status)}\n{told}"
                            f"Commands that change something here: {', '.join(actions)}.\n"
                            "Reply with one of them and nothing else.")
                    reply = model.reply(rules, user)
                    command = pick(reply, actions)
                    if command is None:
                        command = rng.choice(actions)
                    else:
                        own += 1
                    result = await session.call_tool("play", {"command": command})
                    answer, status = result.content[0].text, structured(result)
                    held.update(status.get("progress", ()))
                    steps += 1
                    if args.verbose:
                        print(f"> {command}   (model: {reply.strip()!r})", file=sys.stderr)
                    if status["done"]:
                        break
                scores.append(status["score"])
                reached.append(len(held))
                wins += bool(status.get("won", status["done"] and status["score"] >= 100))
    seconds = time.perf_counter() - start
    name = f"{args.model.split('/')[-1]} through MCP" + (", told its progress" if table else "")
    print(f"| {name} | {len(scores)} | {sum(scores) / len(scores):g} | {max(scores):g} | "
          f"{sum(reached) / len(reached):.1f} / {max(reached)} | "
          f"{100 * wins / len(scores):g} % | {steps / seconds:,.1f} | {seconds:.1f} s |")
    print(f"{own} of {steps} commands were the model's own choice; the others were picked at random")


def positive(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError(f"must be at least 1, not {value}")
    return value


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quobb", default=shutil.which("quobb") or "build/quobb", help="the quobb program")
    parser.add_argument("--model", default=DEFAULT_MODEL, help="a model on the Hugging Face hub")
    parser.add_argument("--games", type=positive, default=3)
    parser.add_argument("--steps", type=positive, default=100, help="the step cap of a game")
    parser.add_argument("--seed", type=int, default=0, help="the model's sampling and game i's fallback: SEED + i")
    parser.add_argument("--progress-prompt", action="store_true",
                        help="tell the model the progress steps done so far and the next one")
    parser.add_argument("--verbose", action="store_true", help="each command and the model's reply, on stderr")
    asyncio.run(play(parser.parse_args()))


if __name__ == "__main__":
    main()
