// Sharing a board (members, embed token) and its voting session.
import crypto from 'node:crypto'

import { fail, integerField, json, noContent, oneOf, requireObject, stringField } from './http.mjs'

export const register = (router, service) => {
  const { store } = service

  const memberJson = (userId, role) => {
    const user = store.user(userId)
    return {
      user_id: userId,
      username: user?.username ?? '',
      email: user?.email ?? '',
      role,
      profile_picture_url: user?.profile_picture_key ? service.publicFileUrl(user.profile_picture_key) : null,
    }
  }

  router.add('GET', '/boards/:id/members', (ctx) => {
    const { board } = store.boardFor(ctx.user.id, ctx.params.id, 'viewer')
    return json([
      memberJson(board.owner_id, 'owner'),
      ...Object.entries(board.members).map(([userId, role]) => memberJson(userId, role)),
    ])
  })

  // Adds a member, or gives a member another role.
  router.add('POST', '/boards/:id/members', async (ctx) => {
    const { board } = store.boardFor(ctx.user.id, ctx.params.id, 'owner')
    const body = requireObject(await ctx.json())
    const user = store.user(stringField(body, 'user_id')) ?? fail(404, 'no such user')
    const role = oneOf(body, 'role', ['viewer', 'editor'])
    if (user.id === board.owner_id) fail(400, 'the owner keeps the owner role')
    board.members[user.id] = role
    store.save()
    return json(memberJson(user.id, role))
  })

  router.add('DELETE', '/boards/:id/members', async (ctx) => {
    const { board } = store.boardFor(ctx.user.id, ctx.params.id, 'owner')
    const userId = stringField(requireObject(await ctx.json()), 'user_id')
    if (!Object.hasOwn(board.members, userId)) fail(404, 'not a member of this board')
    delete board.members[userId]
    store.save()
    return noContent()
  })

  router.add('GET', '/boards/:id/embed', (ctx) => {
    const { board } = store.boardFor(ctx.user.id, ctx.params.id, 'owner')
    return json({ token: board.embed_token })
  })

  // A new token replaces the one before.
  router.add('POST', '/boards/:id/embed', (ctx) => {
    const { board } = store.boardFor(ctx.user.id, ctx.params.id, 'owner')
    board.embed_token = crypto.randomBytes(24).toString('base64url')
    store.save()
    return json({ token: board.embed_token })
  })

  router.add('DELETE', '/boards/:id/embed', (ctx) => {
    const { board } = store.boardFor(ctx.user.id, ctx.params.id, 'owner')
    board.embed_token = null
    store.save()
    return noContent()
  })

  // ---- voting: one session a board; every call answers with the session as the caller sees it ----

  // A running session whose time is over has ended.
  const settled = (board) => {
    const voting = board.voting
    if (voting?.status === 'active' && Date.now() >= voting.endsAt) {
      voting.status = 'ended'
      voting.rev += 1
      store.save()
    }
    return voting
  }

  const votingJson = (voting, userId) => {
    if (voting === null) return { status: 'none' }
    const results = Object.fromEntries(voting.candidateIds.map((id) => [id, 0]))
    const myVotes = {}
    for (const vote of voting.votes) {
      results[vote.candidate] += 1
      if (vote.user_id === userId) myVotes[vote.candidate] = (myVotes[vote.candidate] ?? 0) + 1
    }
    const { votes, participants, ...session } = voting
    return {
      ...session,
      results,
      myVotes,
      votesLeft: voting.votesPerParticipant - votes.filter((vote) => vote.user_id === userId).length,
      ...(Object.hasOwn(participants, userId) ? { myStatus: participants[userId] } : {}),
      participants: Object.entries(participants).map(([id, status]) => ({ user_id: id, username: store.user(id)?.username ?? '', status })),
    }
  }

  const active = (board) => {
    const voting = settled(board)
    if (voting?.status !== 'active') fail(409, 'no voting is running on this board')
    return voting
  }

  const reply = (board, ctx) => {
    board.voting.rev += 1
    store.save()
    return json(votingJson(board.voting, ctx.user.id))
  }

  router.add('GET', '/boards/:id/voting', (ctx) => {
    const { board } = store.boardFor(ctx.user.id, ctx.params.id, 'viewer')
    return json(votingJson(settled(board), ctx.user.id))
  })

  // Starting replaces whatever session the board had.
  router.add('POST', '/boards/:id/voting', async (ctx) => {
    const { board } = store.boardFor(ctx.user.id, ctx.params.id, 'editor')
    const body = requireObject(await ctx.json())
    const candidates = body.candidateIds
    if (!Array.isArray(candidates) || candidates.length < 2 || candidates.length > 500
        || !candidates.every((id) => typeof id === 'string' && /^\d{1,20}$/.test(id)) || new Set(candidates).size !== candidates.length) {
      fail(400, '"candidateIds" must hold 2 to 500 different decimal ids')
    }
    const minutes = integerField(body, 'minutes', { min: 1, max: 60 })
    if (typeof body.anonymous !== 'boolean') fail(400, '"anonymous" must be a boolean')
    const startedAt = Date.now()
    board.voting = {
      sessionId: crypto.randomUUID(),
      status: 'active',
      startedBy: ctx.user.id,
      candidateIds: candidates,
      votesPerParticipant: integerField(body, 'votesPerParticipant', { min: 1, max: 20 }),
      minutes,
      anonymous: body.anonymous,
      startedAt,
      endsAt: startedAt + minutes * 60_000,
      rev: 0,
      votes: [],
      participants: {},
    }
    return reply(board, ctx)
  })

  router.add('POST', '/boards/:id/voting/vote', async (ctx) => {
    const { board } = store.boardFor(ctx.user.id, ctx.params.id, 'viewer')
    const candidate = stringField(requireObject(await ctx.json()), 'candidate', { max: 20 })
    const voting = active(board)
    if (!voting.candidateIds.includes(candidate)) fail(400, 'not a candidate of this voting')
    if (voting.participants[ctx.user.id] === 'declined') fail(409, 'you declined this voting')
    if (voting.votes.filter((vote) => vote.user_id === ctx.user.id).length >= voting.votesPerParticipant) fail(409, 'no votes left')
    voting.votes.push({ user_id: ctx.user.id, candidate })
    return reply(board, ctx)
  })

  router.add('POST', '/boards/:id/voting/participation', async (ctx) => {
    const { board } = store.boardFor(ctx.user.id, ctx.params.id, 'viewer')
    const status = oneOf(requireObject(await ctx.json()), 'status', ['joined', 'declined'])
    active(board).participants[ctx.user.id] = status
    return reply(board, ctx)
  })

  // Finishing and ending both close the session: its starter or the board's owner may.
  for (const action of ['finish', 'end']) {
    router.add('POST', `/boards/:id/voting/${action}`, async (ctx) => {
      const { board, role } = store.boardFor(ctx.user.id, ctx.params.id, 'viewer')
      await ctx.json()
      const voting = settled(board) ?? fail(409, 'the board has no voting')
      if (voting.startedBy !== ctx.user.id && role !== 'owner') fail(403, 'only the starter or the owner may close a voting')
      voting.status = 'ended'
      return reply(board, ctx)
    })
  }
}
