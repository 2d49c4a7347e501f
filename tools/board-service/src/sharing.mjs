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
    // Sessions stored before anyone could finish carry no list of who has.
    if (voting && !Array.isArray(voting.finished)) voting.finished = []
    if (voting?.status === 'active' && Date.now() >= voting.endsAt) {
      voting.status = 'ended'
      voting.rev += 1
      store.save()
    }
    return voting
  }

  // The session as one user sees it: the shared keys, then this user's own ("myStatus",
  // "myFinished", "myVotesUsed" and today's "myVotes" and "votesLeft").
  const sharedVotingJson = (voting) => {
    const counts = Object.fromEntries(voting.candidateIds.map((id) => [id, 0]))
    const voters = Object.fromEntries(voting.candidateIds.map((id) => [id, []]))
    for (const vote of voting.votes) {
      counts[vote.candidate] += 1
      if (!voters[vote.candidate].includes(vote.user_id)) voters[vote.candidate].push(vote.user_id)
    }
    const { votes, participants, finished, ...session } = voting
    return {
      ...session,
      results: counts,
      counts,
      ...(voting.anonymous ? {} : { voters }),
      participants: Object.entries(participants).map(([id, status]) => {
        const user = store.user(id)
        const name = user?.username ?? ''
        return {
          user_id: id,
          username: name,
          userId: id,
          name,
          avatar: user?.profile_picture_key ? service.publicFileUrl(user.profile_picture_key) : null,
          status,
          done: finished.includes(id),
        }
      }),
    }
  }

  const votingJson = (voting, userId) => {
    if (voting === null) return { status: 'none' }
    const myVotes = {}
    for (const vote of voting.votes) {
      if (vote.user_id === userId) myVotes[vote.candidate] = (myVotes[vote.candidate] ?? 0) + 1
    }
    const used = voting.votes.filter((vote) => vote.user_id === userId).length
    return {
      ...sharedVotingJson(voting),
      myVotes,
      votesLeft: voting.votesPerParticipant - used,
      myVotesUsed: used,
      myFinished: voting.finished.includes(userId),
      ...(Object.hasOwn(voting.participants, userId) ? { myStatus: voting.participants[userId] } : {}),
    }
  }

  const active = (board) => {
    const voting = settled(board)
    if (voting?.status !== 'active') fail(409, 'no voting is running on this board')
    return voting
  }

  // Every change is answered to its caller and shown live to everyone else on the board, as the
  // starter's presence record without anybody's own keys.
  const reply = (board, ctx) => {
    board.voting.rev += 1
    store.save()
    service.realtime.relayPreview(board.id, board.voting.startedBy, { voting: sharedVotingJson(board.voting) }, ctx.user.id)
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
      finished: [],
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

  // Finishing marks the caller's own voting done; ending closes the session, which its starter
  // or the board's owner may.
  router.add('POST', '/boards/:id/voting/finish', async (ctx) => {
    const { board } = store.boardFor(ctx.user.id, ctx.params.id, 'viewer')
    await ctx.json()
    const voting = active(board)
    if (!voting.finished.includes(ctx.user.id)) voting.finished.push(ctx.user.id)
    return reply(board, ctx)
  })

  router.add('POST', '/boards/:id/voting/end', async (ctx) => {
    const { board, role } = store.boardFor(ctx.user.id, ctx.params.id, 'viewer')
    await ctx.json()
    const voting = settled(board) ?? fail(409, 'the board has no voting')
    if (voting.startedBy !== ctx.user.id && role !== 'owner') fail(403, 'only the starter or the owner may close a voting')
    voting.status = 'ended'
    return reply(board, ctx)
  })
}
