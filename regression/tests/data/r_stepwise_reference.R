# Reference values of the automatic term selection (forward selection, backward elimination,
# stepwise regression by partial F tests) on R's mtcars data.
#   Rscript r_stepwise_reference.R > r_stepwise_reference.txt   (R 4.2.2, package stats)
# Lines "data": mpg cyl disp hp drat wt qsec vs am gear carb (the 32 cars in R's order).
# Scenario A: inputs x1 = wt, x2 = hp, x3 = disp, x4 = qsec, x5 = drat; candidates in list order
#   b0, b1..b5, b1,1 (wt^2), b1,2 (wt*hp); every trial of every step is written.
# Scenario B: the ten columns after mpg as x1..x10, linear terms b0, b1..b10; the three methods
#   end in different models.
# The search follows the workbench's rules step by step (alpha in = alpha out = 0.15):
#   start: b0 and the candidate most correlated with y (backward: every candidate);
#   forward step: add1(test = "F") over the terms not in the model; the first largest F enters
#     when F > qf(1 - alpha_in, 1, n - I) (I the size with the new term);
#   backward step: the workbench's F divides the current model's RSS by the reduced model's
#     residual df (n - I, I without the term), so F_spec = (RSS_g - RSS) / (RSS / (n - I)) =
#     F_drop1 * (n - I) / (n - I - 1); the first smallest F_spec leaves when
#     F_spec < qf(1 - alpha_out, 1, n - I).
# Lines "trial scenario method L kind term rss F p F_R p_R": F and p in the workbench's form,
# F_R and p_R what add1/drop1(test = "F") print; "final scenario method terms..." and
# "coef scenario method term value" for the selected model.
options(digits = 17)
d <- mtcars
n <- nrow(d)
for (i in 1:n) cat("data", unlist(d[i, ]), "\n")

select <- function(label, X, cand, method, ain = 0.15, aout = 0.15) {
  name <- function(t) sub("_", ",", t)
  fitm <- function(terms) lm(as.formula(paste("y ~", if (length(terms)) paste(terms, collapse = "+") else "1")), data = X)
  rss <- function(terms) sum(residuals(fitm(terms))^2)
  forward <- function(model, L) {
    I <- length(model) + 2
    rest <- cand[!(cand %in% model)]
    if (!length(rest)) return(NULL)
    a <- add1(fitm(model), scope = as.formula(paste("~", paste(cand, collapse = "+"))), test = "F")
    best <- NA; bestF <- -1
    for (t in rest) {
      Fr <- a[t, "F value"]; pr <- a[t, "Pr(>F)"]
      cat("trial", label, method, L, "fwd", name(t), rss(c(model, t)), Fr, pr, Fr, pr, "\n")
      if (Fr > bestF) { bestF <- Fr; best <- t }
    }
    if (bestF > qf(1 - ain, 1, n - I)) c(model, best) else NULL
  }
  backward <- function(model, L) {
    I <- length(model)
    dr <- drop1(fitm(model), test = "F")
    r0 <- rss(model)
    worst <- NA; worstF <- Inf
    for (t in model) {
      Fs <- (rss(setdiff(model, t)) - r0) / (r0 / (n - I))
      ps <- pf(Fs, 1, n - I, lower.tail = FALSE)
      cat("trial", label, method, L, "bwd", name(t), rss(setdiff(model, t)), Fs, ps, dr[t, "F value"], dr[t, "Pr(>F)"], "\n")
      if (Fs < worstF) { worstF <- Fs; worst <- t }
    }
    if (worstF < qf(1 - aout, 1, n - I)) setdiff(model, worst) else NULL
  }
  model <- if (method == "backward") cand else cand[which.max(abs(cor(X[, cand], X$y)))]
  L <- 2
  repeat {
    if (method != "backward") {
      m <- forward(model, L)
      if (is.null(m)) break
      model <- m
    }
    if (method != "forward") {
      m <- backward(model, L)
      if (!is.null(m)) model <- m else if (method == "backward") break
    }
    L <- L + 1
  }
  cat("final", label, method, "b0", name(model), "\n")
  b <- coef(fitm(model))
  cat("coef", label, method, "b0", b[1], "\n")
  for (t in model) cat("coef", label, method, name(t), b[t], "\n")
}

A <- data.frame(y = d$mpg, b1 = d$wt, b2 = d$hp, b3 = d$disp, b4 = d$qsec, b5 = d$drat,
                b1_1 = d$wt^2, b1_2 = d$wt * d$hp)
candA <- c("b1", "b2", "b3", "b4", "b5", "b1_1", "b1_2")
B <- data.frame(y = d$mpg)
for (i in 1:10) B[[paste0("b", i)]] <- d[[i + 1]]
candB <- paste0("b", 1:10)
for (m in c("forward", "backward", "stepwise")) select("A", A, candA, m)
for (m in c("forward", "backward", "stepwise")) select("B", B, candB, m)
