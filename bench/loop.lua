-- bench_script's counting loop written in Lua, for timing side by side with it by hand
-- (the project does not use Lua): i, n, t and acc are locals, and the figure is the best
-- of five runs, as bench_script reports its own.
--
--   lua5.4 bench/loop.lua [iterations]
local iterations = tonumber(arg[1]) or 5000000
local best = math.huge
for _ = 1, 5 do
  local i, n, t, acc = 0, iterations, 0, 0
  local started = os.clock()
  repeat
    t = i
    t = t + 3
    i = i + 1
  until not (n > i)
  local took = os.clock() - started
  if took < best then best = took end
end
print(string.format("lua loop: %d iterations, %.2f ns per iteration", iterations, best * 1e9 / iterations))
